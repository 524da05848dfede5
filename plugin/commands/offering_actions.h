// Actions of the offering sub-commands, one file per kind of work.
#pragma once

#include "plugin/cli/app.h"

namespace kt::commands {

// offering_import.cpp: create, delete, import-version, refresh-version: import and removal of offerings and versions
sdk::Status offeringCreate(cli::Context& context);
sdk::Status offeringDelete(cli::Context& context);
sdk::Status offeringImportVersion(cli::Context& context);
sdk::Status offeringRefreshVersion(cli::Context& context);

// offering_read.cpp: get, list, search: reading offerings
sdk::Status offeringGet(cli::Context& context);
sdk::Status offeringList(cli::Context& context);
sdk::Status offeringSearch(cli::Context& context);

// offering_jobs.cpp: validate, preinstall and their status
sdk::Status offeringValidate(cli::Context& context);
sdk::Status offeringValidateStatus(cli::Context& context);
sdk::Status offeringPreinstall(cli::Context& context);
sdk::Status offeringPreinstallStatus(cli::Context& context);

// offering_publish.cpp: publication, deprecation, drafts and version removal
sdk::Status offeringPublishToAccount(cli::Context& context);
sdk::Status offeringPublishToZolt(cli::Context& context);
sdk::Status offeringPublishToPublic(cli::Context& context);
sdk::Status offeringDeprecate(cli::Context& context);
sdk::Status offeringRestore(cli::Context& context);
sdk::Status offeringCreateDraft(cli::Context& context);
sdk::Status offeringMergeDraft(cli::Context& context);
sdk::Status offeringDeleteVersion(cli::Context& context);

// offering_categories.cpp: categories of offerings
sdk::Status offeringCategories(cli::Context& context);
sdk::Status offeringAddCategory(cli::Context& context);
sdk::Status offeringCategoryOptions(cli::Context& context);

}  // namespace kt::commands
