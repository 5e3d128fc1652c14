// The source-control settings of the machine in the registry stand-in: the
// provider list, choosing a provider, loading and saving, and the settings
// joined with a document's project and user scopes (without a server).
#include "client/scc/settings/scc_local_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/scc/settings/scc_provider.h"
#include "client/shell/document/client_registry.h"
#include "client/shell/document/client_test_fixture.h"
#include "client/shell/document/db_doc.h"
#include "foundation/values/ax_string_list.h"
#include "model/display_settings.h"
#include "model/scc_file.h"
#include "platform/registry/registry.h"

namespace {

using ax::platform::registry::Key;
using ax::platform::registry::Root;

// The helpers write the machine branch for installed providers and the user branch for the
// client's own values, so a test can set up the registry before it builds a settings object and
// look at it again afterwards.
class CSccLocalSettingsTest : public ax::testing::ClientTest {
protected:
    // Registers an SCC-API provider as its installer would.
    void InstallProvider(const std::string& name, const std::string& module) {
        // A provider takes two keys: the shared list maps its name to the path of its own key, and
        // that key holds the module under SCCServerPath. A failed ASSERT here leaves the helper
        // but not the calling test, which is why callers look at HasFatalFailure().
        Key list, own;
        ASSERT_EQ(Key::Create(Root::Machine, kInstalledSccProvidersKey, &list), 0);
        const std::string ownKey = "Software\\Vendors\\" + std::to_string(installed_++);
        ASSERT_EQ(list.WriteString(name, ownKey), 0);
        ASSERT_EQ(Key::Create(Root::Machine, ownKey, &own), 0);
        ASSERT_EQ(own.WriteString("SCCServerPath", module), 0);
    }
    // Gives an empty string when the client key cannot be opened, so an empty result does not tell
    // a missing key from an empty value.
    std::string ClientValue(const char* name) {
        Key client;
        std::string value;
        if (Key::Open(Root::User, ax::client::kClientKey, &client) == 0) client.ReadString(name, &value);
        return value;
    }
    void WriteClientValue(const char* name, const char* value) {
        Key client;
        ASSERT_EQ(ax::client::CreateClientKey(&client), 0);
        ASSERT_EQ(client.WriteString(name, value), 0);
    }
    // The list counts from 1, so the loop runs up to and including GetCount().
    static std::vector<std::string> Names(const CAXStringList& list) {
        std::vector<std::string> names;
        for (int32_t i = 1; i <= list.GetCount(); ++i) names.emplace_back(list.GetAt(i)->GetCString());
        return names;
    }

    // Numbers the vendor keys. GoogleTest builds a new fixture object for each test, so the first
    // provider a test installs lands in "Software\Vendors\0", a path the tests below spell out.
    int installed_ = 0;
};

TEST_F(CSccLocalSettingsTest, AMachineWithOnlyCvsListsCvsAlone) {
    CSccLocalSettings settings;
    CAXStringList names;
    EXPECT_TRUE(settings.ListProviders(names));
    EXPECT_EQ(Names(names), std::vector<std::string>{"CVS"});
    EXPECT_TRUE(settings.FindProviderKey(CAXString("Perforce SCM")).IsEmpty());
    // Nothing configured: no provider, and nothing to choose but CVS.
    EXPECT_FALSE(settings.Load(true));
    EXPECT_EQ(settings.GetProviderType(), kSccNoProvider);
    // Force does not help with a provider that is not installed: the call fails and the type stays
    // at none. CVS needs neither an entry in the list nor a module, so it can be chosen and its
    // module path is empty.
    EXPECT_FALSE(settings.SelectProvider(kSccPerforce, true));
    EXPECT_EQ(settings.GetProviderType(), kSccNoProvider);
    EXPECT_TRUE(settings.SelectProvider(kSccCvs, false));
    EXPECT_STREQ(settings.GetProviderName().GetCString(), "CVS");
    EXPECT_TRUE(settings.GetProviderDllPath().IsEmpty());
}

TEST_F(CSccLocalSettingsTest, ProvidersAreListedByTheirExactNamesInAnyCase) {
    // Three names, one match: the first differs from the known name in letter case alone, the
    // second has a trailing space and so another length, and the third is not a known provider
    // name.
    InstallProvider("perforce scm", "/opt/p4/p4scc.so");
    InstallProvider("PVCS Source Control ", "/opt/pvcs/scc.so");
    InstallProvider("Unknown Tool", "/opt/x/scc.so");
    if (HasFatalFailure()) return;
    CSccLocalSettings settings;
    CAXStringList names;
    settings.ListProviders(names);
    // The list keeps the spelling found in the registry, and CVS follows although nothing
    // installed it.
    EXPECT_EQ(Names(names), (std::vector<std::string>{"perforce scm", "CVS"}));
    EXPECT_STREQ(settings.FindProviderKey(CAXString("PERFORCE SCM")).GetCString(), "Software\\Vendors\\0");
}

TEST_F(CSccLocalSettingsTest, SelectingAProviderReadsItsModuleOnlyWhenAskedTo) {
    InstallProvider("Perforce SCM", "/opt/p4/p4scc.so");
    if (HasFatalFailure()) return;
    CSccLocalSettings settings;
    ASSERT_TRUE(settings.SelectProvider(kSccPerforce, false));
    EXPECT_STREQ(settings.GetProviderDllPath().GetCString(), "/opt/p4/p4scc.so");
    // Choosing a provider marks the machine part as changed before anything is saved.
    EXPECT_TRUE(settings.MachinePartChanged());

    Key own;
    // The module is replaced behind the settings object, so the path it reports next shows whether
    // the registry was read again: without force the call returns false and the old path stays,
    // with force the new one appears.
    ASSERT_EQ(Key::Open(Root::Machine, "Software\\Vendors\\0", &own), 0);
    ASSERT_EQ(own.WriteString("SCCServerPath", "/opt/p4/new.so"), 0);
    EXPECT_FALSE(settings.SelectProvider(kSccPerforce, false)) << "the current type without force";
    EXPECT_STREQ(settings.GetProviderDllPath().GetCString(), "/opt/p4/p4scc.so");
    EXPECT_TRUE(settings.SelectProvider(kSccPerforce, true));
    EXPECT_STREQ(settings.GetProviderDllPath().GetCString(), "/opt/p4/new.so");

    EXPECT_TRUE(settings.SelectProviderByName(CAXString("cvs"), false));
    EXPECT_EQ(settings.GetProviderType(), kSccCvs);
    // The switch to CVS must drop the module path of the provider chosen before, or the settings
    // would pair CVS with a foreign module.
    EXPECT_TRUE(settings.GetProviderDllPath().IsEmpty());
    EXPECT_TRUE(settings.SelectProvider(kSccNoProvider, true)) << "disabling the integration";
    EXPECT_EQ(settings.GetProviderType(), kSccNoProvider);
    EXPECT_TRUE(settings.GetProviderName().IsEmpty());
}

TEST_F(CSccLocalSettingsTest, TheMachinePartIsSavedWhenChangedAndReadAgainOnlyWhenForced) {
    CSccLocalSettings settings;
    EXPECT_FALSE(settings.Save()) << "nothing changed, nothing written";
    settings.SelectProvider(kSccCvs, true);
    settings.SetProjectName(CAXString("/home/u/wc"));
    // A successful save also clears the changed mark, so the next save has nothing to write until
    // another setter runs.
    ASSERT_TRUE(settings.Save());
    EXPECT_FALSE(settings.MachinePartChanged());
    EXPECT_EQ(ClientValue("SCCProviderName"), "CVS");
    EXPECT_EQ(ClientValue("SCCProviderProjectName"), "/home/u/wc");

    // A second object proves that the values went through the registry and were not just kept in
    // memory.
    CSccLocalSettings read;
    ASSERT_TRUE(read.Load(false));
    EXPECT_EQ(read.GetProviderType(), kSccCvs);
    EXPECT_STREQ(read.GetProjectName().GetCString(), "/home/u/wc");
    WriteClientValue("SCCProviderProjectName", "/elsewhere");
    // True here means that a type is already loaded, not that the registry was read; the value
    // written just before goes unseen until the forced load.
    EXPECT_TRUE(read.Load(false));
    EXPECT_STREQ(read.GetProjectName().GetCString(), "/home/u/wc") << "a loaded type is not read again";
    EXPECT_TRUE(read.Load(true));
    EXPECT_STREQ(read.GetProjectName().GetCString(), "/elsewhere");

    WriteClientValue("SCCProviderName", "Retired SCM");
    // The forced load returns true even though the name maps to no provider, so the return value
    // alone does not say that one is configured; the type has to be checked too.
    EXPECT_TRUE(read.Load(true));
    EXPECT_EQ(read.GetProviderType(), kSccNoProvider) << "a name no longer known is no provider";
}

TEST_F(CSccLocalSettingsTest, ScopesComeFromTheDocumentAndACopySharesThem) {
    CDBDoc document;
    // Opened without a connection, which is enough for the scopes the document holds in memory.
    document.OpenDocument(1, nullptr, nullptr);
    CUserDisplaySettings user;
    user.m_sccUserName = "anna";
    user.m_sccPassword = "pw";
    user.m_sccDbPath = "/srv/db?1?pvcs.db?";
    document.ApplyDisplaySettings(&user);
    ASSERT_NE(document.GetProjectPaths(), nullptr) << "a project without paths has an empty list";

    // No provider is installed in this test: the type and the module path come from the client's
    // own values.
    WriteClientValue("SCCProviderName", "PVCS Source Control");
    WriteClientValue("SCCProviderDLLPath", "/opt/pvcs/scc.so");
    WriteClientValue("SCCProviderProjectName", "/proj/sub?pvcs.db");
    CSccLocalSettings settings;
    // The document has to be set before LoadAll, since the user name and the project paths are
    // taken from it.
    settings.SetDocument(&document);
    ASSERT_TRUE(settings.LoadAll(true));
    EXPECT_TRUE(settings.IsConfigured());
    EXPECT_STREQ(settings.GetSccUserName().GetCString(), "anna");
    // The project name "/proj/sub?pvcs.db" is shown in two parts: the text before "?" without its
    // leading "/", and the text after it.
    EXPECT_STREQ(settings.GetProjectDisplayPath().GetCString(), "proj/sub");
    EXPECT_STREQ(settings.GetProjectLocationDisplay().GetCString(), "pvcs.db");

    settings.AddProjectPath(CAXString("/proj/"));
    EXPECT_TRUE(settings.ProjectPathsChanged());
    // Just the machine part was loaded and one path added, yet the copy reports five scopes as
    // changed, so saving the copy does not depend on what the source had already saved.
    CSccLocalSettings copy(settings);
    EXPECT_TRUE(copy.MachinePartChanged() && copy.UserPartChanged() && copy.ProjectPathsChanged() &&
                copy.TemplateChanged() && copy.CheckinOptionsChanged())
        << "a copy saves every scope";
    EXPECT_EQ(copy.GetProviderType(), kSccPvcs);
    // The pointers are compared, not the contents: a path added through any of these settings
    // objects appears in the document and in the others at once.
    EXPECT_EQ(copy.GetProjectPaths(), document.GetProjectPaths()) << "the document's list is shared";
    ASSERT_EQ(document.GetProjectPaths()->GetCount(), 1);
    // The path was added in memory and has not been stored, and its record id is -1.
    EXPECT_EQ(document.GetProjectPaths()->GetPath(1)->m_record.m_recordId, -1);

    // A path already there changes nothing.
    CSccLocalSettings again;
    // This object shares the same document, so it already finds "/proj/" in the list; adding it
    // again must leave both the count and the changed mark alone.
    again.SetDocument(&document);
    ASSERT_TRUE(again.LoadAll(true));
    again.AddProjectPath(CAXString("/proj/"));
    EXPECT_FALSE(again.ProjectPathsChanged());
    EXPECT_EQ(document.GetProjectPaths()->GetCount(), 1);
    EXPECT_FALSE(again.SaveAll()) << "no connection, and the machine part unchanged";
}

}  // namespace
