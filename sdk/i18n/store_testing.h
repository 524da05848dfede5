// Test hooks of the message store.
#pragma once

#include <string_view>

namespace sdk::i18n {

// Forgets a language and every entry added under it.
void RemoveLanguageForTesting(std::string_view language);

}  // namespace sdk::i18n
