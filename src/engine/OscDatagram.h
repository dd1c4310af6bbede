#pragma once

#include <juce_osc/juce_osc.h>

#include <cstddef>
#include <memory>

namespace talvor
{

/** Reading OSC datagrams from the network without trusting them.

    A datagram is one OSC message or one bundle. Bundles nest; the rack walks at most
    four levels below the top bundle and at most oscElementBudget elements of one
    datagram (nested bundles count as elements), so nothing past that is read at all:
    a deeper bundle is skipped by its size and the elements after the budget are left
    where they are. Both passes below are loops over the bytes, never a recursion, so a
    datagram of thousands of nested bundles costs no more than its length. */
namespace oscDatagram
{
constexpr int maxDepthBelowTop = 4;
constexpr int elementBudget = 256;

/** The shape check run on every datagram before anything is built from it: true when
    the datagram is a well-formed message or bundle as far as the rack reads it (sizes,
    padding, strings, type tags and arguments of the supported types 'i', 'f', 's', 'b'
    and 'r'). Allocates nothing. */
bool isWellFormed (const void* data, size_t size) noexcept;

/** What a well-formed datagram holds: a message or a bundle (one of the two is set).
    Bundles deeper than the rack reads are kept as empty bundles, so a walk of the result
    spends the same budget as a walk of the original; elements past the budget are
    left out. False, with neither set, when the datagram is malformed. */
bool decode (const void* data, size_t size, std::unique_ptr<juce::OSCMessage>& message, std::unique_ptr<juce::OSCBundle>& bundle);
} // namespace oscDatagram

} // namespace talvor
