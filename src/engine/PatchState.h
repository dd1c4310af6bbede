#pragma once

#include "engine/TalvorProcessor.h"
#include "modules/MemoryCore.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

/** Bounds on what a patch document from outside (a file, a saved state, an AI reply)
    may bring in. Each lies far above what the generator or the AI produce, and keeps a
    hostile or broken document from stalling the message thread or the audio thread. */
namespace PatchLimits
{
/** XML text of one document: a full patch is about 0.3 MB, and every state the processor
    writes stays within maxStateBytes below, so twice that leaves room for any layout or
    comments a file may carry. Text above it is refused before a byte of it is read as
    XML, so however large a file or a state blob, refusing it costs nothing. */
constexpr int64_t maxDocumentBytes = 8 * 1024 * 1024;

/** Element nesting: a patch is three levels deep. */
constexpr int maxDocumentDepth = 32;

/** Elements, attributes and distinct tag and attribute names of one document. A full
    patch holds about 7,600 elements (a PARAM per parameter, up to 2048 cables, loops)
    with about 22,000 attributes under some 120 names, its root about 100 attributes. */
constexpr int maxDocumentElements = 16384;
constexpr int maxDocumentAttributes = 65536;
constexpr int maxAttributesPerElement = 1024;
constexpr int maxDistinctNames = 2048;

/** The state a loaded document may give, measured as the text the processor writes for
    it (attributes escaped). A full patch with every looper full writes about 1.7 MB;
    every undo step stores a state, so a document far above that is refused rather than
    made the cost of every later edit. */
constexpr int64_t maxStateBytes = 4 * 1024 * 1024;
static_assert (maxDocumentBytes >= 2 * maxStateBytes);

/** Root attributes above this size are dropped at load unless the program knows them
    to be long ("knobHeld", which names every held parameter). */
constexpr int maxUnknownRootAttributeBytes = 64 * 1024;

/** Cables taken from one document; the generator makes a few dozen, the AI at most
    a couple of hundred. */
constexpr int maxDocumentCables = 2048;

/** LOOP entries examined in one document (there are 12 loopers). */
constexpr int maxLoopEntries = 256;

/** The most bytes TalvorProcessor::stateValueText gives a real number (15 significant
    digits with a sign, point and exponent, or up to 20 decimal places below 1e-4), none
    of them a character that is escaped: how quick size checks count a number without
    making its text. */
constexpr int maxNumberTextBytes = 32;
} // namespace PatchLimits

//==============================================================================
/** Rewrites the CABLES child of the patch document from the patch graph. */
void writeCablesToState (TalvorProcessor& processor);

/** Rewrites the LOOPS child of the patch document from the 12 loopers. */
void writeLoopsToState (TalvorProcessor& processor);

/** One looper's events as "time:value:gate," groups, values with four decimals. */
juce::String encodeLoopEvents (const talvor::MemoryCore& looper);

/** Reads "time:value:gate," groups. Malformed groups, negative or non-finite times and
    non-finite values are skipped; at most MemoryCore::maxEvents events are kept. */
std::vector<talvor::LoopEvent> decodeLoopEvents (const juce::String& text);

/** The file name a wanted patch name is saved under, before any number is added: trimmed,
    made legal by the framework's rule (no quotes, hashes, at signs, commas, semicolons,
    colons, angle brackets, asterisks, carets, bars, question marks or slashes), without
    control characters and without leading dots or blanks (such a file would be hidden),
    cut to 200 UTF-8 bytes on a character boundary. Empty when nothing is left, and then
    no file is written. */
juce::String legalPatchFileName (const juce::String& wantedName);

/** Writes the document as a new file in "My Patches" of the library root, under the
    legal form of the name, numbered when taken; sets the document's "patchName" to the
    chosen file name. The written file, or an empty file on failure. */
juce::File writePatchFile (const juce::File& libraryRoot, const juce::String& name, juce::XmlElement& document);

/** The same in a given folder (made when missing): the legal form of the name, the
    first free ".k310k" name numbered as writePatchFile numbers it, taken by exclusive
    creation so nothing that exists is overwritten, and written through
    talvor::replaceFileAtomically. A document whose text would exceed
    PatchLimits::maxDocumentBytes is not written. On failure the result is an empty
    file, nothing is left in the folder and the document keeps its old "patchName". */
juce::File writePatchFileInFolder (const juce::File& folder, const juce::String& name, juce::XmlElement& document);

/** The library root: "Patches" in "QOVA 310-K" of the user's documents folder. */
juce::File defaultPatchLibraryRoot();

//==============================================================================
// Reading documents from outside (PatchDocumentReader.cpp). Each refuses text above
// PatchLimits::maxDocumentBytes, text that is not UTF-8, any DOCTYPE or ENTITY
// declaration, entity references other than the predefined and numeric ones, and text
// beyond the nesting, element, attribute and name limits, measured by a scan that reads
// the text by the parser's own rules before the parser sees it; a refusal gives null.

/** Parses XML text. */
std::unique_ptr<juce::XmlElement> parsePatchDocumentText (const juce::String& text);

/** Reads and parses an XML file from the user's folders through
    talvor::readBoundedFile: a plain file (links followed into plain files only) of at
    most maxBytes (never more than PatchLimits::maxDocumentBytes), opened once without
    blocking; pipes, devices, folders and larger files are refused. */
std::unique_ptr<juce::XmlElement> readPatchDocument (const juce::File& file,
                                                     int64_t maxBytes = PatchLimits::maxDocumentBytes);

/** The root element of an XML file from the user's folders, without its children: the
    file is read whole through the same bounded reader and checked whole by the same
    rules as readPatchDocument (size, UTF-8, no DOCTYPE, the scan that walks the whole
    text as the parser does, so a document cut short or broken anywhere is refused), but
    only the root's start tag is built. For listings that want a few root attributes of
    many whole documents (favourites): a third of the cost of building each document. */
std::unique_ptr<juce::XmlElement> readPatchDocumentRoot (const juce::File& file,
                                                         int64_t maxBytes = PatchLimits::maxDocumentBytes);

/** Parses a state blob (magic 0x21324356, text length, XML text, zero byte). */
std::unique_ptr<juce::XmlElement> parseStateBlob (const void* data, int64_t sizeInBytes);

/** The integer at the start of the text as strtol would read it (blanks, a sign,
    digits; anything else ends it; no digits give 0), saturated to the 64-bit range so
    that no digit string can overflow. */
int64_t parseSaturatedInt (std::string_view text) noexcept;
int64_t parseSaturatedInt (const juce::String& text);
