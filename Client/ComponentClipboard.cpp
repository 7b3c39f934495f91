/*
 * Packs component identifiers into a byte block and reads them back, and keeps one such block in
 * memory as a stand-alone clipboard. Blocks are read and written only between open and close, and
 * the reader trusts the block's real size over its stated count.
 */
#include "Client/ComponentClipboard.h"

#include <algorithm>

namespace client {

namespace {

void putInt32(std::vector<std::uint8_t>* out, std::int32_t value)
{
    // Shifting unsigned bits fixes the byte order on any machine: 258 is stored as 2, 1, 0, 0.
    std::uint32_t bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out->push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

std::int32_t getInt32(std::vector<std::uint8_t> const& in, std::size_t offset)
{
    // The caller must make sure that four bytes follow offset.
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= std::uint32_t(in[offset + i]) << (8 * i);
    return static_cast<std::int32_t>(bits);
}

}  // namespace

std::vector<std::uint8_t> buildComponentIdBlock(std::vector<component::ComponentId> const& ids)
{
    std::vector<std::uint8_t> block;
    // Eight header bytes and four per identifier, so three identifiers take 20.
    block.reserve(8 + 4 * ids.size());
    putInt32(&block, 0);
    putInt32(&block, static_cast<std::int32_t>(ids.size()));
    for (component::ComponentId id : ids)
        putInt32(&block, static_cast<std::int32_t>(id));
    return block;
}

std::vector<component::ComponentId> parseComponentIdBlock(std::vector<std::uint8_t> const& block)
{
    std::vector<component::ComponentId> ids;
    if (block.size() < 8 || getInt32(block, 0) != 0)
        return ids;
    std::int32_t count = getInt32(block, 4);
    if (count <= 0)
        return ids;
    std::size_t held = (block.size() - 8) / 4;
    // An 18-byte block claiming 5 identifiers yields 2; the odd bytes are ignored.
    std::size_t n = std::min<std::size_t>(std::size_t(count), held);
    for (std::size_t i = 0; i < n; ++i)
        ids.push_back(component::ComponentId(getInt32(block, 8 + 4 * i)));
    return ids;
}

bool MemoryClipboard::open()
{
    // Opening does not nest: a second open fails until close.
    if (m_failOpen || m_isOpen)
        return false;
    m_isOpen = true;
    return true;
}

bool MemoryClipboard::empty()
{
    if (m_failEmpty)
        return false;
    m_hasBlock = false;
    m_block.clear();
    return true;
}

bool MemoryClipboard::setComponentBlock(std::vector<std::uint8_t> const& block)
{
    if (m_failSet || !m_isOpen)
        return false;
    m_block = block;
    m_hasBlock = true;
    return true;
}

bool MemoryClipboard::getComponentBlock(std::vector<std::uint8_t>* block)
{
    if (!m_isOpen || !m_hasBlock)
        return false;
    *block = m_block;
    return true;
}

}  // namespace client
