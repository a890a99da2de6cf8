// libFuzzer target: compiling any text either gives a program or a ScriptError, never a crash,
// a hang or a leak.
#include "script/ScriptError.h"
#include "script/ScriptParser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the decoding, so that lone surrogates and other text UTF-8 cannot
    // carry reach the lexer too.
    const auto *bytes = reinterpret_cast<const char *>(data + 1);
    const auto length = static_cast<qsizetype>(size - 1);
    const QString source = (data[0] & 1)
                               ? QString::fromUtf8(bytes, length)
                               : QString(reinterpret_cast<const QChar *>(bytes), length / 2);
    try {
        pelorin::ScriptParser::parse(source);
    } catch (const pelorin::ScriptError &error) {
        if (error.number != pelorin::ScriptErrorNumber::syntax)
            __builtin_trap();
    }
    return 0;
}
