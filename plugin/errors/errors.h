// Errors that several commands and the API clients report in the same words.
// Each entry is made once, in English, and returned unchanged; its `kind` is
// the entry's name, so callers recognise an entry with Is().
#pragma once

#include "sdk/common/error.h"

namespace kt::errors {

const sdk::Error& ErrNotLoggedIn();
const sdk::Error& ErrResourceGroupRequired();
const sdk::Error& ErrVersionLocatorRequired();
const sdk::Error& ErrNotDraftVersion();
const sdk::Error& ErrNotPublishedVersion();
const sdk::Error& ErrNotDeprecatedVersion();
const sdk::Error& ErrCatalogNotFound();
const sdk::Error& ErrCatalogAmbiguous();
const sdk::Error& ErrOfferingNotFound();
const sdk::Error& ErrOfferingAmbiguous();
const sdk::Error& ErrCatalogNameRequired();
const sdk::Error& ErrCatalogFlagRequired();
const sdk::Error& ErrTooManySearchArguments();
const sdk::Error& ErrNoPermissionCreateCatalog();
const sdk::Error& ErrNoPermissionDeleteCatalog();
const sdk::Error& ErrNoPermissionCreateWorkspace();
const sdk::Error& ErrNoPermissionPromote();
const sdk::Error& ErrPublishToZoltNotApproved();
const sdk::Error& ErrPublishToPublicNotApproved();
const sdk::Error& ErrNoPermissionAccountFilter();
const sdk::Error& ErrInvalidInput();
const sdk::Error& ErrUnableToParseJSON();
const sdk::Error& ErrUnableToReadFile();
const sdk::Error& ErrCreatingCSVFile();
const sdk::Error& ErrWritingFile();

// Whether an error is the given entry.
inline bool Is(const sdk::Error& err, const sdk::Error& entry) { return err.Is(entry.kind); }

// Makes every entry now (they are otherwise made on first use).
void Init();

}  // namespace kt::errors
