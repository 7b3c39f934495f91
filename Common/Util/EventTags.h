// Texts that mark events inside a toolpath's custom records. A tag (the
// ...Begin/...End pairs) is the whole text of a record. A value key is
// written as an element inside a record's text, "<key>value</key>", the
// value in decimal; readers compare the name between the first pair of
// brackets exactly with the key.
#pragma once

#include <string>

// X(identifier, text) for every entry, in declaration order.
#define CORVANE_EVENT_TAGS(X) \
    /* Tags: opening and closing a section of moves; the records between
       PreDrilledHoleBegin and PreDrilledHoleEnd describe one pre-drilled hole. */ \
    X(RapidBegin, "<rapid>") \
    X(RapidEnd, "</rapid>") \
    X(LeadInBegin, "<leadin>") \
    X(LeadInEnd, "</leadin>") \
    X(LeadOutBegin, "<leadout>") \
    X(LeadOutEnd, "</leadout>") \
    X(PlungeBegin, "<plunge>") \
    X(PlungeEnd, "</plunge>") \
    X(RampBegin, "<ramp>") \
    X(RampEnd, "</ramp>") \
    X(HelixBegin, "<helix>") \
    X(HelixEnd, "</helix>") \
    X(ContourRampBegin, "<contourramp>") \
    X(ContourRampEnd, "</contourramp>") \
    X(SlotBegin, "<slot>") \
    X(SlotEnd, "</slot>") \
    X(LinkBegin, "<link>") \
    X(LinkEnd, "</link>") \
    X(PassBegin, "<pass>") \
    X(PassEnd, "</pass>") \
    X(PreDrilledHoleBegin, "<predrilledhole>") \
    X(PreDrilledHoleEnd, "</predrilledhole>") \
    X(PreDrilledHoleToolpathBegin, "<predrilledholetoolpath>") \
    X(PreDrilledHoleToolpathEnd, "</predrilledholetoolpath>") \
    /* Value keys of a pre-drilled hole: centre, usable depth below the centre,
       diameter and point angle in degrees (reals), type (integer). No module
       here reads the last two (through, next cut curve). */ \
    X(PreDrilledHoleCenterX, "predrilledholecenterx") \
    X(PreDrilledHoleCenterY, "predrilledholecentery") \
    X(PreDrilledHoleCenterZ, "predrilledholecenterz") \
    X(PreDrilledHoleUsableDepth, "predrilledholeusabledepth") \
    X(PreDrilledHoleDiameter, "predrilledholediameter") \
    X(PreDrilledHoleAngle, "predrilledholeangle") \
    X(PreDrilledHoleType, "predrilledholetype") \
    X(PreDrilledHoleThrough, "predrilledholethrough") \
    X(PreDrilledHoleNextCutCurve, "predrilledholenextcutcurve") \
    /* No module here reads these. */ \
    X(HelixPlungeBegin, "helixplungebegin") \
    X(HelixPlungeEnd, "helixplungeend") \
    X(Region, "region") \
    X(Elevation, "elevation") \
    /* Value key of a pause at the bottom of an entry, in seconds (real). */ \
    X(Dwell, "dwell")

namespace util {
namespace eventTags {

#define CORVANE_DEFINE_TEXT_CONSTANT(id, text) inline const std::string id = text;
CORVANE_EVENT_TAGS(CORVANE_DEFINE_TEXT_CONSTANT)
#undef CORVANE_DEFINE_TEXT_CONSTANT

// Every constant of the table, in declaration order.
#define CORVANE_TEXT_CONSTANT_ADDRESS(id, text) &id,
inline const std::string* const table[] = {CORVANE_EVENT_TAGS(CORVANE_TEXT_CONSTANT_ADDRESS)};
#undef CORVANE_TEXT_CONSTANT_ADDRESS

}  // namespace eventTags
}  // namespace util
