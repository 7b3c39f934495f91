// The system clipboard for the component block, through wx: the block is
// kept as it is under a data format of our own, so it survives only as long
// as some program holds it and other programs see opaque bytes.
#pragma once

#include "Client/ComponentClipboard.h"

namespace client {

class WxComponentClipboard : public ClipboardAccess {
public:
    // The format's name on the system clipboard.
    static const char* const formatId;

    bool open() override;
    void close() override;
    bool empty() override;
    bool hasComponentBlock() const override;
    bool setComponentBlock(std::vector<std::uint8_t> const& block) override;
    bool getComponentBlock(std::vector<std::uint8_t>* block) override;
};

}  // namespace client
