#pragma once
// Little-endian field access for the fixed-size records of the measurement
// files. Every record is encoded and decoded field by field, so the files keep
// their byte layout whatever the compiler does with structure padding.
#include <bit>
#include <cstdint>
#include <cstring>

namespace kvdata {

namespace lebytes {

template <typename T>
inline T get(const unsigned char* p)
{
    static_assert(std::is_trivially_copyable_v<T>);
    T v;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&v, p, sizeof v);
    } else {
        unsigned char tmp[sizeof(T)];
        for (std::size_t i = 0; i < sizeof(T); ++i)
            tmp[i] = p[sizeof(T) - 1 - i];
        std::memcpy(&v, tmp, sizeof v);
    }
    return v;
}

template <typename T>
inline void put(unsigned char* p, T v)
{
    static_assert(std::is_trivially_copyable_v<T>);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &v, sizeof v);
    } else {
        unsigned char tmp[sizeof(T)];
        std::memcpy(tmp, &v, sizeof v);
        for (std::size_t i = 0; i < sizeof(T); ++i)
            p[i] = tmp[sizeof(T) - 1 - i];
    }
}

} // namespace lebytes

} // namespace kvdata
