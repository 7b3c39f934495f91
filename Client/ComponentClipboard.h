// Copy and paste of components inside one project: the clipboard carries the
// component identifiers in the program's private block, and the platform
// clipboard sits behind ClipboardAccess (the wx binding in the GUI, a memory
// clipboard headless and in tests).
//
// Block: 32-bit little-endian integers: 0, the count, the identifiers.
#pragma once

#include "Component/ComponentId.h"

#include <cstdint>
#include <vector>

namespace client {

// The private clipboard format's number, kept as the block's format id.
const int componentClipboardFormat = 512;

std::vector<std::uint8_t> buildComponentIdBlock(std::vector<component::ComponentId> const& ids);
// The identifiers of a block: none unless the first field is 0 and the count
// positive; at most as many as the block holds.
std::vector<component::ComponentId> parseComponentIdBlock(std::vector<std::uint8_t> const& block);

// The platform clipboard, for the one private format.
class ClipboardAccess {
public:
    virtual ~ClipboardAccess() = default;
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool empty() = 0;
    virtual bool hasComponentBlock() const = 0;
    // Between open and close.
    virtual bool setComponentBlock(std::vector<std::uint8_t> const& block) = 0;
    virtual bool getComponentBlock(std::vector<std::uint8_t>* block) = 0;
};

// A clipboard of this process only.
class MemoryClipboard : public ClipboardAccess {
public:
    bool open() override;
    void close() override { m_isOpen = false; }
    bool empty() override;
    bool hasComponentBlock() const override { return m_hasBlock; }
    bool setComponentBlock(std::vector<std::uint8_t> const& block) override;
    bool getComponentBlock(std::vector<std::uint8_t>* block) override;

    bool isOpen() const { return m_isOpen; }
    // Test hooks: make the platform steps fail.
    bool m_failOpen = false;
    bool m_failEmpty = false;
    bool m_failSet = false;

private:
    bool m_isOpen = false;
    bool m_hasBlock = false;
    std::vector<std::uint8_t> m_block;
};

}  // namespace client
