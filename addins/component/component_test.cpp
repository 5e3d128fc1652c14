// The component layer's own rules: ids in their text form, and what a
// creator answers when an object cannot be made whole.
#include "addins/component/component.h"

#include <gtest/gtest.h>

#include "addins/component/module.h"

namespace ax::addins::com {
namespace {

TEST(ComponentGuidTest, TheTextFormParsesBothWaysAndRefusesAnythingElse) {
    const char* text = "{4C9EEF38-E1A1-4153-8B77-65CDE2FE250A}";
    Guid id;
    ASSERT_TRUE(Guid::Parse(text, &id));
    EXPECT_EQ(id.ToString(), text);
    EXPECT_EQ(id.bytes[0], 0x4C);
    EXPECT_EQ(id.bytes[15], 0x0A);
    Guid lower;
    EXPECT_TRUE(Guid::Parse("4c9eef38-e1a1-4153-8b77-65cde2fe250a", &lower));
    EXPECT_EQ(lower, id);
    for (const char* bad : {"", "{}", "{4C9EEF38-E1A1-4153-8B77-65CDE2FE250}", "{4C9EEF38E-1A1-4153-8B77-65CDE2FE250A}",
                            "{4C9EEF38-E1A1-4153-8B77-65CDE2FE250G}", "(4C9EEF38-E1A1-4153-8B77-65CDE2FE250A)"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Guid::Parse(bad, &id));
    }
    EXPECT_TRUE(Guid::Of("not an id").IsNull());
}

// The add-in library reads the class ids of another of its files while it
// starts (its object map); linked from static libraries, that file may start
// after it. Ids the compiler works out hold their value from the start.
constexpr Guid kComponentCompiledId = Guid::Of("{4C9EEF38-E1A1-4153-8B77-65CDE2FE250A}");
static_assert(kComponentCompiledId.bytes[0] == 0x4C && kComponentCompiledId.bytes[15] == 0x0A);
static_assert(Guid::Of("{4C9EEF38-E1A1-4153-8B77-65CDE2FE250}") == Guid{});

// A counted object that may refuse to be made.
struct ComponentTestObject : IAxUnknown {
    static constexpr bool kAggregatable = false;
    static inline AxResult construct = S_OK;
    static inline int alive = 0;
    ComponentTestObject() { ++alive; }
    virtual ~ComponentTestObject() { --alive; }
    AxResult FinalConstruct() { return construct; }
    void* FindInterface(const Guid& iid) { return iid == IID_IUnknown ? static_cast<IAxUnknown*>(this) : nullptr; }
};

TEST(ComponentObjectTest, AnObjectThatCannotBeMadeWholeIsDestroyedAndUnlocksItsModule) {
    CAxComModule module;
    struct Case {
        AxResult construct;
        const Guid* iid;
        AxResult expected;
    } cases[] = {
        {S_OK, &IID_IUnknown, S_OK},
        {S_OK, &IID_IClassFactory, E_NOINTERFACE},
        {E_FAIL, &IID_IUnknown, E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        ComponentTestObject::construct = c.construct;
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(CAxObject<ComponentTestObject>::Create(&module, nullptr, *c.iid, &object), c.expected);
        if (c.expected == S_OK) {
            EXPECT_EQ(module.GetLockCount(), 1);
            EXPECT_EQ(static_cast<IAxUnknown*>(object)->Release(), 0u);
        } else {
            EXPECT_EQ(object, nullptr);
        }
        EXPECT_EQ(ComponentTestObject::alive, 0);
        EXPECT_EQ(module.GetLockCount(), 0);
    }
    ComponentTestObject::construct = S_OK;
}

}  // namespace
}  // namespace ax::addins::com
