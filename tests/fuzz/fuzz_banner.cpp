// Fuzz target of the recognition of instrument texts (the serial probe's
// banner kinds). Input: one byte of letter-case flips, a piece of text that
// arrives later, then the text.
// Properties: letter case does not matter (bit 0x20 of any byte, as the texts
// are compared); the logger model agrees with the banner kind; and a text
// that names a logger keeps naming it as more characters arrive, since the
// probe classifies everything received so far.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "terminal/comm/ser_probe.h"

using namespace kvcomm;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kvfuzz::Input in(data, size);
    const uint8_t flips = in.byte();
    const std::string later = in.piece();
    const std::string text = in.rest();
    const TProbeBannerKind kind = ClassifyBanner(text);

    std::string flipped = text;
    for (std::size_t i = 0; i < flipped.size(); ++i)
        if (flips & (1u << (i % 8)))
            flipped[i] = static_cast<char>(flipped[i] ^ 0x20);
    kvfuzz::check(ClassifyBanner(flipped) == kind, "the banner kind does not depend on letter case");

    const int model = LoggerModelOf(text);
    kvfuzz::check((model == 1) == (kind == pbInstrumentLogger) && (model == 2) == (kind == pbSurfaceLogger),
                  "the logger model agrees with the banner kind");

    if (kind == pbInstrumentLogger || kind == pbSurfaceLogger) {
        const TProbeBannerKind more = ClassifyBanner(text + later);
        kvfuzz::check(more == pbInstrumentLogger || more == pbSurfaceLogger,
                      "a logger stays recognised as more text arrives");
    }
    return 0;
}
