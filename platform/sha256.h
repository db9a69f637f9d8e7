#pragma once
// SHA-256 digests as 64 lower-case hexadecimal digits, of bytes in memory and
// of a whole file read from its start. The callers word the failures their own
// way, so a failure comes back as a status, never as a text.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

struct Sha256Result {
    enum Status {
        Ok,
        NoDigest,    // the crypto library could not start a digest
        ReadFailed,  // the file could not be read to its end
        HashFailed,  // a step of the digest failed
    };
    Status status = Ok;
    std::string hex;  // the digest when status is Ok, else empty

    bool ok() const { return status == Ok; }
};

Sha256Result sha256(std::string_view bytes);
// The file behind `fd` from offset 0 to its end (read by position, so the
// descriptor's offset stays where it was), `chunk` bytes at a time.
Sha256Result sha256OfFile(int fd, std::size_t chunk = 32768);

} // namespace platform
