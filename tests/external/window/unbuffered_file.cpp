// Loaded into diskmag (LD_PRELOAD) by av_sync.py: the file SDL's disk audio
// driver writes is opened unbuffered, so that each period the device takes
// enters the file at the moment it is taken. Through stdio's buffer (4 KB,
// as large as a period of 1024 frames) every other period would reach the
// file only with the next one, a period late, and a 512-frame period two
// periods late: the measurement would add that to the sound's lag.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using Open = FILE* (*)(const char*, const char*);

FILE* OpenUnbuffered(const char* symbol, const char* path, const char* mode) {
  auto open = reinterpret_cast<Open>(dlsym(RTLD_NEXT, symbol));
  if (open == nullptr) return nullptr;
  FILE* file = open(path, mode);
  const char* sound = std::getenv("SDL_DISKAUDIOFILE");
  if (file != nullptr && path != nullptr && sound != nullptr && std::strcmp(path, sound) == 0) {
    std::setvbuf(file, nullptr, _IONBF, 0);
  }
  return file;
}

}  // namespace

extern "C" FILE* fopen(const char* path, const char* mode) { return OpenUnbuffered("fopen", path, mode); }
extern "C" FILE* fopen64(const char* path, const char* mode) { return OpenUnbuffered("fopen64", path, mode); }
