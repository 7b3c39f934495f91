// iostreams devices over a byte container (here std::deque<char>): the sink
// appends every written byte, the source hands them out from the first.
// Undo snapshots and deep copies archive through them.
#pragma once

#include <boost/iostreams/categories.hpp>

#include <algorithm>
#include <cstdint>
#include <ios>

namespace component {

template <class Container>
class ContainerSink {
public:
    typedef typename Container::value_type char_type;
    typedef boost::iostreams::sink_tag category;

    explicit ContainerSink(Container& container) : m_pContainer(&container) {}

    std::streamsize write(const char_type* s, std::streamsize n)
    {
        m_pContainer->insert(m_pContainer->end(), s, s + n);
        return n;
    }

private:
    Container* m_pContainer;
};

template <class Container>
class ContainerSource {
public:
    typedef typename Container::value_type char_type;
    typedef boost::iostreams::source_tag category;

    explicit ContainerSource(Container const& container) : m_pContainer(&container), m_pos(0) {}

    // -1 at the end.
    std::streamsize read(char_type* s, std::streamsize n)
    {
        std::size_t left = m_pContainer->size() - m_pos;
        std::size_t count = std::min<std::size_t>(std::size_t(n), left);
        if (count == 0)
            return -1;
        typename Container::const_iterator first = m_pContainer->begin() + std::ptrdiff_t(m_pos);
        std::copy(first, first + std::ptrdiff_t(count), s);
        m_pos += count;
        return std::streamsize(count);
    }

private:
    Container const* m_pContainer;
    std::size_t m_pos;
};

}  // namespace component
