// The add-in library as the hosts load it: with dlopen, through its four
// exports. AXProAddInsTest is the library with test classes in place of the
// add-in object classes; AXProAddIns is the library as shipped.
#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "addins/app/addin_app_test_fixture.h"
#include "addins/app/type_library.h"
#include "addins/component/library.h"
#include "addins/component/module.h"
#include "addins/library/addin_library_test_probe.h"
#include "platform/registry/registry.h"

namespace ax::addins {
namespace {

namespace reg = ax::platform::registry;
using namespace ax::addins::com;

// The library registers its own path after realpath (ThisLibraryPath), so the expected path needs
// the same treatment: a symbolic link or a relative part in the build's path would otherwise make
// equal files compare unequal. A path that cannot be resolved comes back unchanged.
std::string RealPathOfLibrary(const char* path) {
    char resolved[PATH_MAX];
    return realpath(path, resolved) != nullptr ? std::string(resolved) : std::string(path);
}

// An outer object for aggregation: it keeps the inner unknown it was given.
class LibraryTestOuter : public IAxUnknown {
public:
    static constexpr bool kAggregatable = false;
    // Answers for IID_IUnknown only, so the pointer returned here is the identity that an
    // aggregated inner object must report.
    void* FindInterface(const Guid& iid) { return iid == IID_IUnknown ? static_cast<IAxUnknown*>(this) : nullptr; }
};

class AddInLibraryTest : public AddInAppServersTest {
protected:
    // ASSERT_TRUE leaves only this helper, not the test that called it: after a failed load the
    // test is marked as failed but its body runs on.
    void Load(const char* path) {
        std::string why;
        ASSERT_TRUE(library_.Load(path, &why)) << why;
    }
    // Any nonzero result of Open counts as absent, whatever the reason.
    static bool ClassesKeyExists(const std::string& path) {
        reg::Key key;
        return reg::Key::Open(reg::Root::User, std::string(kClassesKey) + "\\" + path, &key) == 0;
    }
    // An empty name reads the key's default value. The two markers tell a missing key from a
    // missing value; "<no key>" is also the expected description of the classes that register
    // none.
    static std::string ClassesValue(const std::string& path, const char* name = "") {
        reg::Key key;
        std::string text;
        if (reg::Key::Open(reg::Root::User, std::string(kClassesKey) + "\\" + path, &key) != 0) return "<no key>";
        if (key.ReadString(name, &text) != 0) return "<no value>";
        return text;
    }
    // EXPECT_EQ rather than ASSERT_EQ, which cannot be used in a function that returns a value.
    // The pointer may therefore be null, and callers check it. The object also keeps the library
    // loaded, so it has to be reset before Unload can succeed.
    AxPtr<IAddInLibraryProbe> MakeDevStudioAddIn() {
        AxPtr<IAddInLibraryProbe> probe;
        EXPECT_EQ(library_.CreateInstance(CLSID_DevStudioAddIn, nullptr, IID_IAddInLibraryProbe, probe.Out()), S_OK);
        return probe;
    }

    CAxLibrary library_;
};

struct RegisteredClassCase {
    const Guid* classId;
    const char* progId;
    const char* name;
    const char* description;  // "<no key>" where the class has none
    bool programmable;
};

// Written out apart from the library's own table (AddInObjectMap), so a changed name, description
// or Programmable flag there has to be changed here too.
const RegisteredClassCase kRegisteredClasses[] = {
    {&CLSID_DevStudioAddIn, kDevStudioAddInProgId, "Ambrix Pro Developer Studio Add-In",
     "Allows access to Ambrix Pro databases from within Visual C++.", false},
    {&CLSID_VBAddIn, kVBAddInProgId, "VBAddIn Class", "<no key>", true},
    {&CLSID_DotNetAddIn, kDotNetAddInProgId, "DotNetAddIn Class", "<no key>", true},
};

TEST_F(AddInLibraryTest, RegistrationWritesTheThreeClassesAndUnregistrationKeepsOnlyWhatOthersOwn) {
    // Another component's class lives beside ours and must survive.
    reg::Key foreign;
    // Made before registration, so that unregistration meets a CLSID key with a foreign subkey.
    // The class script marks CLSID as NoRemove and only the class id's key below it as
    // ForceRemove.
    ASSERT_EQ(reg::Key::Create(reg::Root::User, std::string(kClassesKey) + "\\CLSID\\{0A0B0C0D-0000-0000-0000-000000000001}",
                               &foreign),
              0);
    Load(AX_ADDIN_TEST_LIBRARY);
    ASSERT_EQ(library_.RegisterServer(), S_OK);

    const std::string libraryPath = RealPathOfLibrary(AX_ADDIN_TEST_LIBRARY);
    const std::string libraryId = LIBID_AXPROADDINSLib.ToString();
    for (const RegisteredClassCase& c : kRegisteredClasses) {
        SCOPED_TRACE(c.progId);
        const std::string classKey = "CLSID\\" + c.classId->ToString();
        const std::string versioned = std::string(c.progId) + ".1";
        EXPECT_EQ(ClassesValue(versioned), c.name);
        EXPECT_EQ(ClassesValue(versioned + "\\CLSID"), c.classId->ToString());
        EXPECT_EQ(ClassesValue(c.progId), c.name);
        EXPECT_EQ(ClassesValue(std::string(c.progId) + "\\CurVer"), versioned);
        EXPECT_EQ(ClassesValue(classKey), c.name);
        EXPECT_EQ(ClassesValue(classKey + "\\ProgID"), versioned);
        EXPECT_EQ(ClassesValue(classKey + "\\VersionIndependentProgID"), c.progId);
        // The script holds %MODULE% here; the registered value must be the resolved file of the
        // library.
        EXPECT_EQ(ClassesValue(classKey + "\\InprocServer32"), libraryPath);
        EXPECT_EQ(ClassesValue(classKey + "\\InprocServer32", "ThreadingModel"), "Apartment");
        EXPECT_EQ(ClassesValue(classKey + "\\TypeLib"), libraryId);
        EXPECT_EQ(ClassesValue(classKey + "\\Description"), c.description);
        EXPECT_EQ(ClassesKeyExists(classKey + "\\Programmable"), c.programmable);
        // What a host looks up to load the library for a ProgID.
        Guid found;
        std::string path;
        // The lookup takes two steps, from ProgID to class id and from class id to file, and the
        // second uses what the first found.
        EXPECT_EQ(ClassIdFromProgId(versioned, &found), S_OK);
        EXPECT_EQ(found, *c.classId);
        EXPECT_EQ(LibraryPathOfClass(found, &path), S_OK);
        EXPECT_EQ(path, libraryPath);
    }
    // The subkey is the type library's major and minor version, 1 and 0 in AddInTypeLib.
    EXPECT_EQ(ClassesValue("TypeLib\\" + libraryId + "\\1.0"), "AXProAddIns 1.0 Type Library");
    EXPECT_EQ(ClassesValue("Interface\\" + IID_IDevStudioAddIn.ToString() + "\\TypeLib"), libraryId);

    ASSERT_EQ(library_.UnregisterServer(), S_OK);
    EXPECT_TRUE(ClassesKeyExists("CLSID"));
    EXPECT_TRUE(ClassesKeyExists("CLSID\\{0A0B0C0D-0000-0000-0000-000000000001}"));
    for (const RegisteredClassCase& c : kRegisteredClasses) {
        SCOPED_TRACE(c.progId);
        EXPECT_FALSE(ClassesKeyExists("CLSID\\" + c.classId->ToString()));
        EXPECT_FALSE(ClassesKeyExists(c.progId));
        EXPECT_FALSE(ClassesKeyExists(std::string(c.progId) + ".1"));
        Guid found;
        // The versionless ProgID is looked up this time; the lookup must report an unregistered
        // class, not merely fail.
        EXPECT_EQ(ClassIdFromProgId(c.progId, &found), REGDB_E_CLASSNOTREG);
    }
    EXPECT_FALSE(ClassesKeyExists("TypeLib\\" + libraryId));
    EXPECT_FALSE(ClassesKeyExists("Interface\\" + IID_IDevStudioAddIn.ToString()));
    // Unregistering what is not there is no failure.
    EXPECT_EQ(library_.UnregisterServer(), S_OK);
}

TEST_F(AddInLibraryTest, ObjectsAndLocksKeepTheLibraryAndAggregationFollowsEachClass) {
    Load(AX_ADDIN_TEST_LIBRARY);
    // DllCanUnloadNow answers S_OK only at a lock count of 0, so this is the baseline for the
    // counts below.
    EXPECT_EQ(library_.CanUnloadNow(), S_OK);

    AxPtr<IDevStudioAddIn> devStudio;
    ASSERT_EQ(library_.CreateInstance(CLSID_DevStudioAddIn, nullptr, IID_IDevStudioAddIn, devStudio.Out()), S_OK);
    EXPECT_EQ(library_.CanUnloadNow(), S_FALSE);
    // The dual interface: the methods by name, as a host's command calls them.
    int32_t dispatchId = 0;
    // The lower-case spelling shows that names match without regard to case. AXProDefectList is
    // the third of the eight commands and has id 3; 9 belongs to none of them.
    EXPECT_EQ(devStudio->GetIDOfName("axprodefectlist", &dispatchId), S_OK);
    EXPECT_EQ(dispatchId, 3);
    EXPECT_EQ(devStudio->GetIDOfName("NoSuchMethod", &dispatchId), E_INVALIDARG);
    EXPECT_EQ(devStudio->Invoke(9), E_INVALIDARG);
    // A refused Unload must leave the library loaded, since the object's code lies in it and the
    // test goes on using both.
    EXPECT_EQ(library_.Unload(), S_FALSE) << "an object lives";
    devStudio.Reset();
    EXPECT_EQ(library_.CanUnloadNow(), S_OK);

    // Aggregation: allowed for the Developer Studio and VB6 classes, refused
    // for the .NET class; an outer object asks for the inner unknown only.
    AxPtr<IAxUnknown> outer;
    // The outer object is made by the test program and does not hold the library: CanUnloadNow
    // answers S_OK further down while it still exists.
    ASSERT_EQ(CAxObject<LibraryTestOuter>::Create(nullptr, nullptr, IID_IUnknown, outer.Out()), S_OK);
    // The last two cases fail for different reasons: the .NET class refuses any outer object,
    // while the VB6 class accepts one but was asked for an interface other than IID_IUnknown.
    struct AggregationCase {
        const Guid* classId;
        const Guid* iid;
        AxResult expected;
    } cases[] = {
        {&CLSID_DevStudioAddIn, &IID_IUnknown, S_OK},
        {&CLSID_VBAddIn, &IID_IUnknown, S_OK},
        {&CLSID_DotNetAddIn, &IID_IUnknown, CLASS_E_NOAGGREGATION},
        {&CLSID_VBAddIn, &IID_IVBAddIn, CLASS_E_NOAGGREGATION},
    };
    for (const AggregationCase& c : cases) {
        SCOPED_TRACE(c.classId->ToString());
        // Starts as a non-null value, so that the check below proves a refusal clears the pointer.
        void* inner = reinterpret_cast<void*>(1);
        EXPECT_EQ(library_.CreateInstance(*c.classId, outer.Get(), *c.iid, &inner), c.expected);
        if (c.expected != S_OK) {
            EXPECT_EQ(inner, nullptr);
            continue;
        }
        // The inner object's interfaces answer for the outer object.
        auto* innerUnknown = static_cast<IAxUnknown*>(inner);
        // Held as IAxUnknown because only QueryInterface and Release are called on it.
        IAxUnknown* probe = nullptr;
        ASSERT_EQ(innerUnknown->QueryInterface(IID_IAddInLibraryProbe, reinterpret_cast<void**>(&probe)), S_OK);
        void* identity = nullptr;
        // Asked through an interface of the inner object, not through innerUnknown, because only
        // the former passes the question on to the outer object.
        ASSERT_EQ(probe->QueryInterface(IID_IUnknown, &identity), S_OK);
        EXPECT_EQ(identity, outer.Get());
        // Each successful QueryInterface added a reference, so identity and probe are both
        // released before the inner object itself.
        static_cast<IAxUnknown*>(identity)->Release();
        probe->Release();
        EXPECT_EQ(library_.CanUnloadNow(), S_FALSE);
        // Gives up the reference from CreateInstance; a leaked inner object would keep the lock
        // count above 0 and fail the later checks.
        innerUnknown->Release();
    }
    AxPtr<IDotNetAddIn> dotNet;
    EXPECT_EQ(library_.CreateInstance(CLSID_DotNetAddIn, nullptr, IID_IDotNetAddIn, dotNet.Out()), S_OK);
    dotNet.Reset();

    // A locked library stays; an unknown class is not available.
    AxPtr<IAxClassFactory> factory;
    ASSERT_EQ(library_.GetClassObject(CLSID_VBAddIn, IID_IClassFactory, factory.Out()), S_OK);
    EXPECT_EQ(library_.CanUnloadNow(), S_OK) << "a factory alone does not keep the library";
    // Each LockServer(true) needs its LockServer(false), or the Unload at the end answers S_FALSE.
    factory->LockServer(true);
    EXPECT_EQ(library_.CanUnloadNow(), S_FALSE);
    factory->LockServer(false);
    // The factory does not count as a lock, so Unload would not wait for it; it must go first
    // because its code lies in the library.
    factory.Reset();
    void* none = nullptr;
    // An interface id serves as a class id that the object map does not contain.
    EXPECT_EQ(library_.GetClassObject(IID_IVBAddIn, IID_IClassFactory, &none), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(library_.Unload(), S_OK);
    EXPECT_FALSE(library_.IsLoaded());
}

TEST_F(AddInLibraryTest, TheLoadedApplicationRunsItsIdleTimerAndOpensTheAddInHelp) {
    Load(AX_ADDIN_TEST_LIBRARY);
    AxPtr<IAddInLibraryProbe> addIn = MakeDevStudioAddIn();
    ASSERT_TRUE(addIn);
    EXPECT_EQ(addIn->IdleInterval(), 1000u);
    // The calls reach the fixture's recorder because the test library installs no widget services
    // of its own. Context 0x20000 is recorded as "<index>" and 132 as "Manually_connecting.html".
    addIn->Help(0x20000, 1);
    addIn->Help(132, 1);
    EXPECT_EQ(services_.helpTopics, (std::vector<std::string>{"<index>", "Manually_connecting.html"}));
    addIn.Reset();
    EXPECT_EQ(library_.Unload(), S_OK);
}

TEST_F(AddInLibraryTest, UnloadingWithADatabaseOpenLogsOffWithoutAMessage) {
    SaveServer("Local", servers_->ServerPort());
    StoreOptions("Local", kWSOpenedLogOnDefault);
    // Sessions are compared with this count rather than with fixed numbers: one more after the
    // log-on, the same again after unloading. A negative count is no usable baseline.
    const int before = OtherSessions();
    ASSERT_GE(before, 0);

    Load(AX_ADDIN_TEST_LIBRARY);
    AxPtr<IAddInLibraryProbe> addIn = MakeDevStudioAddIn();
    ASSERT_TRUE(addIn);
    addIn->WorkspaceOpened("/home/dev/project/project.dsw", kWorkspaceOfDevStudio);
    // State 2 means connected with a document open; on failure the recorded texts are printed.
    ASSERT_EQ(addIn->State(), 2) << ::testing::PrintToString(services_.Texts());
    EXPECT_EQ(OtherSessions(), before + 1);

    // Only the object is released; Disconnect is not called, so the log-off is left to
    // ExitInstance, which runs as the library is unloaded.
    addIn.Reset();
    ASSERT_EQ(library_.Unload(), S_OK);
    // RTLD_NOLOAD returns a handle only if the library is still in memory and never loads it, so
    // null proves that it is gone.
    void* still = dlopen(AX_ADDIN_TEST_LIBRARY, RTLD_NOLOAD | RTLD_NOW);
    EXPECT_EQ(still, nullptr) << "still loaded";
    EXPECT_EQ(OtherSessions(), before);
    EXPECT_TRUE(services_.boxes.empty()) << ::testing::PrintToString(services_.Texts());
}

// No object is created here: depending on how it is built, the shipped library may register its
// classes without being able to make them.
TEST_F(AddInLibraryTest, TheShippedLibraryRegistersAndUnloads) {
    Load(AX_ADDIN_LIBRARY);
    EXPECT_EQ(library_.RegisterServer(), S_OK);
    EXPECT_EQ(ClassesValue("CLSID\\" + CLSID_VBAddIn.ToString() + "\\InprocServer32"),
              RealPathOfLibrary(AX_ADDIN_LIBRARY));
    EXPECT_EQ(library_.UnregisterServer(), S_OK);
    EXPECT_FALSE(ClassesKeyExists(kVBAddInProgId));
    EXPECT_EQ(library_.Unload(), S_OK);
}

// Load fails here because the path does not exist. It must give a reason and leave the library
// unloaded, and a later CreateInstance must answer E_UNEXPECTED. No fixture is needed, as nothing
// is registered or connected.
TEST(AddInLibraryLoadTest, ALibraryWithoutTheExportsIsRefused) {
    CAxLibrary library;
    std::string why;
    EXPECT_FALSE(library.Load("/nonexistent/AXProAddIns.so", &why));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(library.IsLoaded());
    void* object = nullptr;
    EXPECT_EQ(library.CreateInstance(CLSID_VBAddIn, nullptr, IID_IUnknown, &object), E_UNEXPECTED);
}

}  // namespace
}  // namespace ax::addins
