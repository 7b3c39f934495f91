#include "Common/Util/Params.h"

#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>

TEST(Parameterized, RoundTripsThroughXml)
{
    util::Parameterized p;
    p.setParam("Name", std::string("a"));
    p.setParam("name", 2.5);
    p.setParam("Color", 3);
    std::stringstream ss;
    {
        boost::archive::xml_oarchive oa(ss);
        oa << boost::serialization::make_nvp("p", p);
    }
    util::Parameterized q;
    {
        boost::archive::xml_iarchive ia(ss);
        ia >> boost::serialization::make_nvp("p", q);
    }
    EXPECT_EQ(p, q);
    EXPECT_LT(ss.str().find("Name"), ss.str().find("name"));
}
