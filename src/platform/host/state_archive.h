// The machine's state as its devices write it. Each device names its fields
// once, in a Serialize(StateArchive&) beside its registers, and the same
// function saves them into a snapshot and puts them back from it, in the
// same order both ways.
//
// Plain fields (integers, flags, arrays of them) are kept as bytes; others
// (strings, vectors, callbacks) as copies. A device whose state is large
// (memory, planes, the card's sample memory) keeps one object of its own
// with Keep and finds it again with Take, so that it can copy back only the
// pages written since.
#pragma once

#include <any>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace host {

// What a snapshot holds: written by a saving archive, read by restoring ones.
struct SavedState {
  std::vector<uint8_t> bytes;
  std::vector<std::any> objects;
};

class StateArchive {
 public:
  // Saves into `into`.
  explicit StateArchive(SavedState& into) : saving_(&into), reading_(&into) {}
  // Puts back from `from`; `sinceLastSnapshot` says it is the state the
  // machine last saved or had put back, so only what changed since needs
  // copying.
  StateArchive(const SavedState& from, bool sinceLastSnapshot)
      : reading_(&from), sinceLastSnapshot_(sinceLastSnapshot) {}

  bool saving() const { return saving_ != nullptr; }
  bool sinceLastSnapshot() const { return sinceLastSnapshot_; }

  template <class... T>
  void operator()(T&... fields) {
    (Field(fields), ...);
  }

  // A device's own snapshot object, kept whole.
  template <class T>
  void Keep(std::shared_ptr<const T> object) {
    saving_->objects.emplace_back(std::move(object));
  }
  // The object the device kept at this place, or null when the snapshot
  // holds something else there (it was taken with another device attached).
  template <class T>
  const T* Take() {
    const auto* object = std::any_cast<std::shared_ptr<const T>>(&reading_->objects.at(objectAt_++));
    return object ? object->get() : nullptr;
  }

 private:
  template <class T>
  void Field(T& field) {
    if constexpr (std::is_trivially_copyable_v<T>) {
      if (saving()) {
        const auto* from = reinterpret_cast<const uint8_t*>(&field);
        saving_->bytes.insert(saving_->bytes.end(), from, from + sizeof(T));
      } else {
        if (reading_->bytes.size() - byteAt_ < sizeof(T)) throw std::out_of_range("the snapshot ends early");
        std::memcpy(&field, reading_->bytes.data() + byteAt_, sizeof(T));
        byteAt_ += sizeof(T);
      }
    } else if (saving()) {
      saving_->objects.emplace_back(field);
    } else {
      field = std::any_cast<const T&>(reading_->objects.at(objectAt_++));
    }
  }

  SavedState* saving_ = nullptr;
  const SavedState* reading_;
  bool sinceLastSnapshot_ = false;
  size_t byteAt_ = 0;
  size_t objectAt_ = 0;
};

}  // namespace host
