// The command ids of the client's menus, tool bars and windows, and the
// control ids of the framework's views. Control ids are also the object
// names of the widgets (ControlName, commands.h), so that tests and the
// subclasses of other subsystems find them. Constants only.
#pragma once

namespace ax::client {

// ---------------------------------------------------------------- application and frame
constexpr int kCmdNewServerConnection = 57600;
constexpr int kCmdOpenDatabase = 57601;
constexpr int kCmdLogoutDisconnect = 32983;
constexpr int kCmdAbout = 57664;
constexpr int kCmdExit = 57665;
constexpr int kCmdEventToolbar = 129;
constexpr int kCmdViewToolbar = 59392;
constexpr int kCmdViewStatusBar = 59393;
constexpr int kCmdHelp = 57670;
constexpr int kCmdHelpIndex = 57667;
constexpr int kCmdSearchHelp = 32940;
constexpr int kCmdCloseWindow = 32776;
// The Window menu's entries of the open windows, the first one's id and the last.
constexpr int kCmdFirstWindow = 65280;
constexpr int kCmdLastWindow = 65535;
constexpr int kCmdWindowCascade = 57650;
constexpr int kCmdWindowTile = 57651;
constexpr int kCmdWindowArrange = 57649;
constexpr int kCmdPrint = 57607;
constexpr int kCmdPrintPreview = 57609;

// ---------------------------------------------------------------- edit menu
constexpr int kCmdUndo = 57643;
constexpr int kCmdCut = 57635;
constexpr int kCmdCopy = 57634;
constexpr int kCmdPaste = 57637;
constexpr int kCmdClear = 32785;
constexpr int kCmdSelectAll = 32786;
// The record commands a list window adds after Select All while it is active.
constexpr int kCmdDuplicate = 32787;
constexpr int kCmdTransfer = 32788;
constexpr int kCmdViewSelected = 32789;
constexpr int kCmdEditSelected = 32790;
constexpr int kCmdDeleteSelected = 32791;
constexpr int kCmdActivate = 32976;
constexpr int kCmdInactivate = 32979;
constexpr int kCmdPromoteUser = 433;
constexpr int kCmdPromoteCustomer = 434;
constexpr int kCmdAddGlobalUser = 467;
constexpr int kCmdAddGlobalCustomer = 468;

// ---------------------------------------------------------------- list view columns
constexpr int kCmdInsertColumn = 32842;
constexpr int kCmdRemoveColumn = 32843;
// The column menu's field items: this base plus the field's place in the
// list's column titles.
constexpr int kCmdColumnFieldBase = 40000;
constexpr int kCmdColumnFieldLast = 40999;

// ---------------------------------------------------------------- the global command handler
constexpr int kCmdSetPassword = 32781;
constexpr int kCmdXmlImport = 33031;
constexpr int kCmdTextImport = 33032;
constexpr int kCmdLoadFennickFiles = 32783;
constexpr int kCmdPerformServerImport = 33006;
constexpr int kCmdXmlExport = 33030;
constexpr int kCmdTextExport = 33029;
constexpr int kCmdAdvancedFind = 33020;
constexpr int kCmdAdvancedFindButton = 32948;
constexpr int kCmdFind = 32792;
constexpr int kCmdFindButton = 32834;
constexpr int kCmdGoToNumber = 32793;
constexpr int kCmdDatabaseOptions = 32972;
constexpr int kCmdLocalOptions = 32973;
constexpr int kCmdUserOptions = 32974;
constexpr int kCmdNewTask = 32795;
constexpr int kCmdNewDefect = 32796;
constexpr int kCmdNewCustomer = 32952;
constexpr int kCmdNewUser = 32797;
constexpr int kCmdNewUserGroup = 32798;
constexpr int kCmdNewTestConfig = 32799;
constexpr int kCmdNewFilter = 32800;
constexpr int kCmdNewDetailReport = 32801;
constexpr int kCmdNewListReport = 32804;
constexpr int kCmdNewDistributionReport = 32802;
constexpr int kCmdNewTrendReport = 32803;
constexpr int kCmdAssignNumbers = 32957;
constexpr int kCmdRenumber = 32958;
constexpr int kCmdShowLoggedInUsers = 32815;
constexpr int kCmdRefresh = 32816;
constexpr int kCmdReleaseNotes = 32818;
constexpr int kCmdDefectList = 32820;
constexpr int kCmdDefectListButton = 32835;
constexpr int kCmdCustomerList = 32951;
constexpr int kCmdCustomerListButton = 32960;
constexpr int kCmdUserList = 32821;
constexpr int kCmdUserListButton = 32837;
constexpr int kCmdUserGroupList = 32822;
constexpr int kCmdUserGroupListButton = 32838;
constexpr int kCmdTestConfigList = 32823;
constexpr int kCmdTestConfigListButton = 32836;
constexpr int kCmdFilterList = 32824;
constexpr int kCmdFilterListButton = 32839;
constexpr int kCmdReportList = 32825;
constexpr int kCmdReportListButton = 32840;
constexpr int kCmdTaskList = 32819;
constexpr int kCmdTaskListButton = 32841;
constexpr int kCmdTypeNames = 32827;
constexpr int kCmdPriorityNames = 32829;
constexpr int kCmdSeverityNames = 32830;
constexpr int kCmdProductNames = 32831;
constexpr int kCmdComponentNames = 32832;
constexpr int kCmdDispositionNames = 32963;
constexpr int kCmdReproducibilityNames = 32833;
constexpr int kCmdVersionNames = 33015;
constexpr int kCmdFieldRelationships = 33053;
constexpr int kCmdCustomFields = 32984;
constexpr int kCmdRequiredFields = 33019;
constexpr int kCmdRenameFieldLabels = 33071;
constexpr int kCmdWorkflowRules = 33072;
constexpr int kCmdAutoAssignRules = 370;
constexpr int kCmdNotificationRules = 423;
constexpr int kCmdEmailTemplates = 32962;
constexpr int kCmdSccIntegration = 33051;
constexpr int kCmdDeleteHistory = 33047;
constexpr int kCmdCustomizeFennick = 32936;
constexpr int kCmdCustomizePalmFennick = 33050;
constexpr int kCmdSendMail = 32945;
constexpr int kCmdProjectInfo = 32975;
constexpr int kCmdCloseAll = 32826;

// The workflow events of the Activities menu and the event tool bar:
// 33075 + the event's 1-based position (up to 34075).
constexpr int kCmdFirstEvent = 33076;
constexpr int kCmdLastEvent = 34075;

// ---------------------------------------------------------------- list window codes
// Also the template ids of the list windows' command strips.
constexpr int kWindowCodeDefects = 141;
constexpr int kWindowCodeUsers = 142;
constexpr int kWindowCodeUserGroups = 143;
constexpr int kWindowCodeTestConfigs = 144;
constexpr int kWindowCodeReports = 145;
constexpr int kWindowCodeTasks = 146;
constexpr int kWindowCodeFilters = 147;
constexpr int kWindowCodeCustomers = 261;

// The command codes of list windows (HandleCommand).
constexpr int kListAdd = 1300;
constexpr int kListEdit = 30001;
constexpr int kListDelete = 30002;
constexpr int kListView = 30003;
constexpr int kListDefaultAction = 9002;

// ---------------------------------------------------------------- control ids
// Command strip of a list window.
constexpr int kCtlListView = 1028;
constexpr int kCtlListAdd = 1029;
constexpr int kCtlListEdit = 1030;
constexpr int kCtlListDelete = 1031;
constexpr int kCtlRecordList = 1035;
// Record view.
constexpr int kCtlPageTabs = 1036;
constexpr int kCtlPrevious = 1037;
constexpr int kCtlNext = 1038;
constexpr int kCtlLockedBy = 1039;
constexpr int kCtlCancelClose = 1046;
constexpr int kCtlOkAdd = 1047;
// Text preview.
constexpr int kCtlPreviewText = 1117;
constexpr int kCtlPreviewSaveAs = 1118;
constexpr int kTemplateTextPreview = 195;

}  // namespace ax::client
