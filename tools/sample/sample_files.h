#pragma once
// The bytes of the sample's document and photo files: a tiny valid JPEG,
// PNG and PDF, and writing one of them into a folder.

#include <string>
#include <string_view>

namespace tessel::sample {

enum class FileKind { Jpeg, Png, Pdf };

// The file contents of a kind (an 8x8 image, a one-page PDF).
std::string_view FileBytes(FileKind kind);

// The kind that a file name's extension asks for (.jpg/.jpeg, .png, else PDF).
FileKind KindOfFileName(std::string_view name);

// Writes the bytes of `kind` as a new file `path`. False with *error when the
// file exists already or cannot be written.
[[nodiscard]] bool WriteSampleFile(const std::string& path, FileKind kind, std::string* error);

}  // namespace tessel::sample
