// The bytes a test executable's C++ objects hold on the heap, counted
// through its own global operator new and delete: include this in one file
// of the executable only. Each block counts as glibc's heap lays it out on
// 64 bits, its bytes and an 8-byte size word rounded up to 16, at least 32,
// so that a figure is what the objects take of memory, not only what they
// asked for. Memory taken with malloc (ufbx's) is not counted. Over-aligned
// objects keep the library's own operators and are not counted either.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace livebytes {

inline std::atomic<long long> held{0};

// What a block of that many bytes takes of glibc's heap.
constexpr std::size_t footprint(std::size_t size)
{
    const std::size_t chunk = (size + 8 + 15) & ~std::size_t(15);
    return chunk < 32 ? 32 : chunk;
}

// Room before each block for its size, kept at the default alignment.
constexpr std::size_t kHeader = 16;

[[gnu::noinline]] inline void* take(std::size_t size) noexcept
{
    auto* raw = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (!raw) return nullptr;
    *reinterpret_cast<std::size_t*>(raw) = size;
    held.fetch_add(static_cast<long long>(footprint(size)), std::memory_order_relaxed);
    return raw + kHeader;
}

[[gnu::noinline]] inline void give(void* block) noexcept
{
    if (!block) return;
    unsigned char* raw = static_cast<unsigned char*>(block) - kHeader;
    held.fetch_sub(static_cast<long long>(footprint(*reinterpret_cast<std::size_t*>(raw))), std::memory_order_relaxed);
    std::free(raw);
}

// The bytes held now.
inline long long now()
{
    return held.load(std::memory_order_relaxed);
}

}  // namespace livebytes

void* operator new(std::size_t size)
{
    if (void* block = livebytes::take(size)) return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return livebytes::take(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return livebytes::take(size);
}
void operator delete(void* block) noexcept
{
    livebytes::give(block);
}
void operator delete[](void* block) noexcept
{
    livebytes::give(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    livebytes::give(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
    livebytes::give(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept
{
    livebytes::give(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    livebytes::give(block);
}
