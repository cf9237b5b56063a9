// What the fuzz targets share: a scratch folder removed at exit, whole-file
// writes, and a verdict that stops the run with a message.
#pragma once

#include <string>

namespace fuzz {

// A fresh folder under TMPDIR (else /dev/shm, else /tmp), made once per process and removed
// with its content when the process exits.
const std::string &scratchDir();

// Replaces the file's content by these bytes.
void writeFile(const std::string &path, const void *data, size_t size);

// A property of the system under test does not hold: says which and aborts,
// so that libFuzzer keeps the input as a crash.
[[noreturn]] void fail(const char *format, ...) __attribute__((format(printf, 1, 2)));

} // namespace fuzz
