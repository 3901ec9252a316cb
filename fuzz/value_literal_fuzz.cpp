// Feeds arbitrary bytes to the literal reader. Whatever it accepts must write
// back to a text that reads as an equal value and writes the same again.
#include "core/store/value_literal.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    core::Value v;
    try {
        v = core::readLiteral(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const core::LiteralError&) {
        return 0;
    }
    const QByteArray once = core::writeLiteral(v);
    const core::Value back = core::readLiteral(once);
    // NaN cannot come out of the reader, so equality must hold.
    if (!(back == v))
        std::abort();
    if (core::writeLiteral(back) != once)
        std::abort();
    return 0;
}
