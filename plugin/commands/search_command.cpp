// catalog ktsearch
#include "plugin/commands/registry.h"
#include "plugin/commands/search_actions.h"
#include "plugin/framework/flags.h"
#include "plugin/i18n/i18n.h"

namespace kt::commands {

// Flags and translated description are read at the time of this call and kept in the command. It
// therefore has to run after KtPlugin::init, which installs the translator and reloads the shared
// flags.
cli::CommandPtr RegisterSearchCommand() {
  const auto& f = flags::Shared();
  auto c = Leaf("ktsearch",
                i18n::T("search the public catalog for published offerings. This includes managed services, "
                        "software, and software published from your own account."),
                {f.TypeSearch, f.CatalogSearch, f.OutputSearch, f.Kind, f.Region, f.Price, f.Tag, f.Global,
                 f.SortBy, f.Reverse, f.Col, f.Fields},
                searchKtsearch);
  // Leaf has no parameter for the usage line, so it is set afterwards. It does not pass through
  // i18n::T and reads the same in each language.
  c->usage =
      "zoltcloud catalog search <QUERY> [--catalog CATALOG] [--type TYPE] [-r, --region REGION] [-k, --kind KIND] "
      "[--fields FIELDS] [-p, --price PRICE] [-t, --tag TAG] [--sort-by PROPERTY] [--col COLUMNS] [--reverse] "
      "[--output TYPE] [--global]";
  return c;
}

}  // namespace kt::commands
