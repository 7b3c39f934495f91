// Archive bodies of the job-input records: one copy shared by the program,
// the plug-ins and the engine library. The forms are a file format (job
// files): names, order, versions and version branches are fixed.
#include "Exchange/JobInputs.h"

#include "Common/Util/ArchiveTypes.h"
#include "Exchange/StockCacheText.h"

#include <boost/serialization/shared_ptr.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include <string>
#include <type_traits>

namespace exchange {

namespace {

// Stock-cache texts are handed on only from XML (job files); binary
// archives (copies, dumps) drop them.
template <class Archive>
bool isXmlInput(Archive&)
{
    return std::is_base_of<boost::archive::xml_iarchive, Archive>::value;
}

bool isXmlInput(boost::archive::polymorphic_iarchive& ar)
{
    return dynamic_cast<boost::archive::xml_iarchive*>(&ar) != nullptr;
}

// The library itself reads records of any later class version with the
// current body, which misreads them; refuse them instead.
void checkVersion(unsigned int version, unsigned int newestKnown, const char* record)
{
    if (version > newestKnown)
        boost::serialization::throw_exception(boost::archive::archive_exception(
            boost::archive::archive_exception::unsupported_class_version, record));
}

}  // namespace

template <class Archive>
void Corvane2dBoundaries::serialize(Archive& ar, const unsigned int version)
{
    checkVersion(version, 0, "exchange::Corvane2dBoundaries");
    ar& boost::serialization::make_nvp("partBoundaries", partBoundaries);
    ar& boost::serialization::make_nvp("materialBoundaries", materialBoundaries);
}

template <class Archive>
void Corvane3dBoundaries::serialize(Archive& ar, const unsigned int version)
{
    checkVersion(version, 3, "exchange::Corvane3dBoundaries");
    ar& boost::serialization::make_nvp("pPartMesh", pPartMesh);
    ar& boost::serialization::make_nvp("pMaterialMesh", pMaterialMesh);
    ar& boost::serialization::make_nvp("materialBoundaries", materialBoundaries);
    if (version >= 1)
        ar& boost::serialization::make_nvp("pCheckMesh", pCheckMesh);
    if (version >= 2)
        ar& boost::serialization::make_nvp("containmentBoundaries", containmentBoundaries);
    if (version >= 3) {
        // The cache itself is never archived.
        std::string text;
        ar& boost::serialization::make_nvp("stockCache", text);
        if (Archive::is_loading::value && isXmlInput(ar)) {
            if (StockCacheTextReader reader = getStockCacheTextReader())
                reader(text, &stockCache);
        }
    }
}

template <class Archive>
void Corvane5xBoundaries::serialize(Archive& ar, const unsigned int version)
{
    checkVersion(version, 0, "exchange::Corvane5xBoundaries");
    ar& boost::serialization::make_nvp("pPartMesh", pPartMesh);
    ar& boost::serialization::make_nvp("pMaterialMesh", pMaterialMesh);
    ar& boost::serialization::make_nvp("pCheckMesh", pCheckMesh);
    ar& boost::serialization::make_nvp("containmentBoundaries", containmentBoundaries);
    ar& boost::serialization::make_nvp("flankConstraintChains", flankConstraintChains);
}

// The 2x and 3x inputs share one archive form and one version history.
template <class Archive, class Input>
void serializeInputWithHolder(Archive& ar, Input& input, const unsigned int version, char const* className)
{
    checkVersion(version, 2, className);
    ar& boost::serialization::make_nvp("boundaries", input.boundaries);
    ar& boost::serialization::make_nvp("parameters", input.parameters);
    if (version >= 1)
        ar& boost::serialization::make_nvp("preDrilledHoles", input.preDrilledHoles);
    if (version >= 2)
        ar& boost::serialization::make_nvp("holderProfile", input.holderProfile);
}

template <class Archive>
void Corvane2dInput::serialize(Archive& ar, const unsigned int version)
{
    serializeInputWithHolder(ar, *this, version, "exchange::Corvane2dInput");
}

template <class Archive>
void Corvane3dInput::serialize(Archive& ar, const unsigned int version)
{
    serializeInputWithHolder(ar, *this, version, "exchange::Corvane3dInput");
}

template <class Archive>
void Corvane5xInput::serialize(Archive& ar, const unsigned int version)
{
    checkVersion(version, 1, "exchange::Corvane5xInput");
    ar& boost::serialization::make_nvp("boundaries", boundaries);
    ar& boost::serialization::make_nvp("parameters", parameters);
    // The current version is 0, so holes are never written; records that
    // declare version 1 carry them and are read with them.
    if (version >= 1)
        ar& boost::serialization::make_nvp("preDrilledHoles", preDrilledHoles);
}

}  // namespace exchange

CORVANE_INSTANTIATE_SERIALIZE(exchange::Corvane2dBoundaries)
CORVANE_INSTANTIATE_SERIALIZE(exchange::Corvane3dBoundaries)
CORVANE_INSTANTIATE_SERIALIZE(exchange::Corvane5xBoundaries)
CORVANE_INSTANTIATE_SERIALIZE(exchange::Corvane2dInput)
CORVANE_INSTANTIATE_SERIALIZE(exchange::Corvane3dInput)
CORVANE_INSTANTIATE_SERIALIZE(exchange::Corvane5xInput)
