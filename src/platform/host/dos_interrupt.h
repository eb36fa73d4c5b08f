// DOS's int 21h: the program's registers turned into calls on Dos (files and
// memory), console output through the BIOS teletype with its echo to the
// host, console input from the keyboard BIOS, vectors and termination. It
// keeps nothing of its own between calls; Dos holds DOS's state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pc.h"

namespace host {

class Core;
class Bios;

class DosInterrupt {
 public:
  DosInterrupt(Core& core, Bios& bios) : core_(core), bios_(bios) {}

  void Service(Registers& r);  // int 21h
  void ConsoleWrite(const uint8_t* text, size_t count);

 private:
  Core& core_;
  Bios& bios_;
};

}  // namespace host
