/*
 * Creates each of the add-in library's classes through the creator that AddInClassCreator returns
 * and checks what the object answers. A table gives each class its interfaces and whether it may
 * be aggregated. The test makes a plain object, asks it for its own interfaces and for one of
 * another host, then creates it again inside an outer object.
 */
#include <gtest/gtest.h>

#include "addins/app/type_library.h"
#include "addins/component/component.h"
#include "addins/hosts/ide_object_model.h"

namespace ax::addins {
namespace {

// An outer object that keeps the inner unknown it was given.
class AddInClassesOuter : public com::IAxUnknown {
public:
    // Clears the result before refusing, as COM asks of a failed query.
    com::AxResult QueryInterface(const com::Guid&, void** object) override {
        *object = nullptr;
        return com::E_NOINTERFACE;
    }
    // The counts are fixed because the object lives on the stack and must not delete itself.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
};

TEST(AddInClassesTest, EachClassAnswersItsHostsInterfacesAndOnlyDotNetRefusesAggregation) {
    struct Case {
        AddInClass which;
        std::vector<com::Guid> interfaces;
        bool aggregatable;
    };
    const Case cases[] = {
        {AddInClass::DevStudio, {IID_IDevStudioAddIn, IID_IAxDispatch, IID_IDSAddIn, IID_IApplicationEvents}, true},
        {AddInClass::VB, {IID_IVBAddIn, IID_IAxDispatch, IID_IVBExtensibility}, true},
        {AddInClass::DotNet, {IID_IDotNetAddIn, IID_IAxDispatch, IID_IDotNetExtensibility}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.which));
        const com::ObjectCreator create = AddInClassCreator(c.which);
        ASSERT_NE(create, nullptr);
        com::AxPtr<com::IAxUnknown> object;
        ASSERT_EQ(create(nullptr, nullptr, com::IID_IUnknown, object.Out()), com::S_OK);
        for (const com::Guid& iid : c.interfaces) {
            com::AxPtr<com::IAxUnknown> asked;
            EXPECT_EQ(object->QueryInterface(iid, asked.Out()), com::S_OK) << iid.ToString();
        }
        com::AxPtr<com::IAxUnknown> other;
        // Entry 2 of each row is the host's own interface. The DevStudio class is asked for the VB
        // one, the other two for the DevStudio one.
        EXPECT_EQ(object->QueryInterface(IID_IDSAddIn == c.interfaces[2] ? IID_IVBExtensibility : IID_IDSAddIn,
                                         other.Out()),
                  com::E_NOINTERFACE);

        // Declared before inner, so that inner is released while its outer object still exists.
        AddInClassesOuter outer;
        com::AxPtr<com::IAxUnknown> inner;
        EXPECT_EQ(create(nullptr, &outer, com::IID_IUnknown, inner.Out()),
                  c.aggregatable ? com::S_OK : com::CLASS_E_NOAGGREGATION);
        EXPECT_EQ(static_cast<bool>(inner), c.aggregatable);
    }
}

}  // namespace
}  // namespace ax::addins
