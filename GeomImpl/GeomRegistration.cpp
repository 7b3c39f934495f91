// Archive bodies and export registrations of the geometry library's
// polymorphic classes, instantiated once for every archive kind.
#include "Common/Util/ArchiveTypes.h"
#include "GeomImpl/CurveImpl.h"

#include <boost/serialization/array.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/shared_ptr.hpp>
#include <boost/serialization/utility.hpp>
#include <boost/serialization/vector.hpp>

namespace geom {

using boost::serialization::base_object;
using boost::serialization::make_nvp;

// Archive::is_saving is a compile-time constant of the archive type, so a save writes the
// parameter set whatever version is passed in. A version 0 load clears the set instead, because
// the object being loaded into may already hold parameters.
template <int N>
template <class Archive>
void ParametricCurve<N>::serialize(Archive& ar, const unsigned int version)
{
    // Bodies written before curves had a parameter set lack it.
    if (Archive::is_saving::value || version >= 1)
        ar& make_nvp("utilParameterized", base_object<util::Parameterized>(*this));
    else
        this->m_params.clear();
}

template <int N>
template <class Archive>
void LineImpl<N>::serialize(Archive& ar, const unsigned int /*version*/)
{
    // Archives are read back in the order they were written, so base first and then members is
    // part of the stored format. Going through base_object, rather than calling the base's
    // serialize directly, also registers the base and derived relation that Boost needs to restore
    // objects through base pointers.
    ar& make_nvp("ParametricCurveN", base_object<ParametricCurve<N>>(*this));
    ar& make_nvp("pts", pts);
}

template <int N>
template <class Archive>
void PolylineImpl<N>::serialize(Archive& ar, const unsigned int /*version*/)
{
    ar& make_nvp("ParametricCurveN", base_object<ParametricCurve<N>>(*this));
    // The stored name is "pts" although the member is m_pts; XML archives check such names on
    // load, so renaming the member must leave the string alone.
    ar& make_nvp("pts", m_pts);
    // The chord parameters are not stored; they follow from the points.
    if (Archive::is_loading::value)
        m_ptParamsStale = true;
}

template <int N>
template <class Archive>
void BSplineCurveImpl<N>::serialize(Archive& ar, const unsigned int /*version*/)
{
    ar& make_nvp("ParametricCurveN", base_object<ParametricCurve<N>>(*this));
    ar& make_nvp("m_cpts", m_cpts);
    ar& make_nvp("m_knots", m_knots);
}

template <class Archive>
void Arc2Impl::serialize(Archive& ar, const unsigned int /*version*/)
{
    ar& make_nvp("ParametricCurveN", base_object<ParametricCurve<2>>(*this));
    ar& make_nvp("center", center);
    ar& make_nvp("radius", radius);
    ar& make_nvp("angleRange", angleRange);
}

template <class Archive>
void PlaneCurve3dImpl::serialize(Archive& ar, const unsigned int /*version*/)
{
    ar& make_nvp("ParametricCurveN", base_object<ParametricCurve<3>>(*this));
    ar& make_nvp("pPlaneCurve", pPlaneCurve);
    ar& make_nvp("trf", trf);
}

// The serialize templates are defined in this source file, so other translation units can link
// only to the instantiations listed here. A new curve class needs a line here and, if it is saved
// through a base pointer, an export below.
CORVANE_INSTANTIATE_SERIALIZE(ParametricCurve<2>)
CORVANE_INSTANTIATE_SERIALIZE(ParametricCurve<3>)
CORVANE_INSTANTIATE_SERIALIZE(LineImpl<2>)
CORVANE_INSTANTIATE_SERIALIZE(LineImpl<3>)
CORVANE_INSTANTIATE_SERIALIZE(PolylineImpl<2>)
CORVANE_INSTANTIATE_SERIALIZE(PolylineImpl<3>)
CORVANE_INSTANTIATE_SERIALIZE(BSplineCurveImpl<2>)
CORVANE_INSTANTIATE_SERIALIZE(BSplineCurveImpl<3>)
CORVANE_INSTANTIATE_SERIALIZE(Arc2Impl)
CORVANE_INSTANTIATE_SERIALIZE(PlaneCurve3dImpl)

}  // namespace geom

// The exports stand outside namespace geom because the macro opens Boost's own namespaces.
// ParametricCurve is instantiated above but not exported.
BOOST_CLASS_EXPORT_IMPLEMENT(geom::LineImpl<2>)
BOOST_CLASS_EXPORT_IMPLEMENT(geom::LineImpl<3>)
BOOST_CLASS_EXPORT_IMPLEMENT(geom::PolylineImpl<2>)
BOOST_CLASS_EXPORT_IMPLEMENT(geom::PolylineImpl<3>)
BOOST_CLASS_EXPORT_IMPLEMENT(geom::BSplineCurveImpl<2>)
BOOST_CLASS_EXPORT_IMPLEMENT(geom::BSplineCurveImpl<3>)
BOOST_CLASS_EXPORT_IMPLEMENT(geom::Arc2Impl)
BOOST_CLASS_EXPORT_IMPLEMENT(geom::PlaneCurve3dImpl)
