#pragma once
// A terminal that never hears anything, for the calibration tests that talk
// to no instrument (or whose writes are refused before they would).
#include <cstdint>
#include <string>

#include "terminal/comm/wake_to_menu.h"

namespace caltest {

class SilentTerminal : public kvcomm::InstrumentTerminal {
public:
    int32_t ReceivedLines() const override { return 0; }
    void ResetReceivedLines() override {}
    int64_t LastLineEndMs() const override { return 0; }
    std::string Tail(int) const override { return {}; }
};

} // namespace caltest
