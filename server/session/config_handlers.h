// The user session's handlers that change how a project works: its workflow,
// its notification and auto-assignment rules, custom fields, required fields
// and default values, field relationships, value lists, field labels,
// options, source-control settings and e-mail templates, from the desktop
// client and from the web gateway, and the web and SOAP gateways' questions
// about global users, rights and release-note choices. Registration is meant
// for start-up; each handler runs on the thread that holds its session.
#pragma once

// Installs every handler below with CAXUserSession::RegisterHandler.
void RegisterConfigurationHandlers();

// The families, one per file.
void RegisterWorkflowHandlers();
void RegisterRuleHandlers();
void RegisterFieldConfigHandlers();
void RegisterWebValueListHandlers();
void RegisterOptionHandlers();
void RegisterMailTemplateHandlers();
void RegisterWebConfigHandlers();
