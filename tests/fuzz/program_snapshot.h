// The whole-program targets set the program up once, save the emulated PC
// and the program's own variables, and put both back before each input, so
// that an input costs only what it exercises.
//
// The program's variables lie in one block in a fuzz build
// (program_state_section.h, program_state.ld); the block is saved and put
// back as it is, the address sanitizer's red zones between the variables
// included, so the copy is made word by word without its checks (and
// without the fuzzer's coverage hooks, which would count every word).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/machine.h"

extern "C" char diskmag_program_state_start[];
extern "C" char diskmag_program_state_end[];

namespace fuzz {

class ProgramSnapshot {
 public:
  // (Through plain pointers: the vector's operator[] is a call of its own
  // in these functions, which the sanitized code cannot be inlined into.)
  void Save() {
    words_.resize(Words());
    Copy(words_.data(), Begin(), words_.size());
  }
  void Restore() const { Copy(Begin(), words_.data(), words_.size()); }
  size_t bytes() const { return words_.size() * sizeof(uint64_t); }

 private:
  __attribute__((no_sanitize("address", "coverage"))) static void Copy(volatile uint64_t* to,
                                                                      const volatile uint64_t* from, size_t words) {
    for (size_t i = 0; i < words; ++i) to[i] = from[i];
  }
  static volatile uint64_t* Begin() { return reinterpret_cast<volatile uint64_t*>(diskmag_program_state_start); }
  static size_t Words() {
    return static_cast<size_t>(diskmag_program_state_end - diskmag_program_state_start) / sizeof(uint64_t);
  }
  std::vector<uint64_t> words_;
};

// A machine set up once by `setUp` (run as program code), with the program's
// variables as it left them; Start puts both back for the next input.
class SetUpMachine {
 public:
  SetUpMachine(host::MachineConfig config, const std::function<void()>& setUp) : machine_(std::move(config)) {
    machine_.Run(setUp);
    snapshot_ = machine_.Save();
    program_.Save();
  }
  host::Machine& Start() {
    machine_.Restore(snapshot_);
    program_.Restore();
    return machine_;
  }

 private:
  host::Machine machine_;
  host::MachineSnapshot snapshot_;
  ProgramSnapshot program_;
};

}  // namespace fuzz
