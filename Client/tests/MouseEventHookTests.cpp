#include "Client/MouseEventHook.h"

#include <gtest/gtest.h>

#include <memory>

using mfcutil::CMouseEventHook;

// The tooltip is never touched by the registry, so no toolkit is needed.
static boost::shared_ptr<wxToolTip> fakeToolTip()
{
    static char storage;
    return boost::shared_ptr<wxToolTip>(reinterpret_cast<wxToolTip*>(&storage), [](wxToolTip*) {});
}

TEST(MouseEventHook, RegistrationsAreLastInFirstOut)
{
    ASSERT_FALSE(CMouseEventHook::isHookInstalled());
    {
        CMouseEventHook empty((boost::shared_ptr<wxToolTip>()));
        EXPECT_FALSE(CMouseEventHook::isHookInstalled());
        auto first = std::make_unique<CMouseEventHook>(fakeToolTip());
        auto second = std::make_unique<CMouseEventHook>(fakeToolTip());
        EXPECT_EQ(2u, CMouseEventHook::registeredCount());
        second.reset();
        EXPECT_TRUE(CMouseEventHook::isHookInstalled());
        first.reset();
        EXPECT_FALSE(CMouseEventHook::isHookInstalled());
    }
    // The empty one removed nothing when it went.
    EXPECT_EQ(0u, CMouseEventHook::registeredCount());
}
