// catalog get: one catalog (or the public catalog) with its offerings.
#include "plugin/commands/catalog_actions.h"
#include "plugin/commands/prologue.h"
#include "plugin/errors/errors.h"
#include "plugin/framework/cliutils.h"
#include "plugin/views/catalog_views.h"
#include "sdk/terminal/table.h"

namespace kt::commands {

namespace {

sdk::Status PrintTree(Prologue& p, views::CatalogTree& tree) {
  auto table = p.ui->NewTable({"", "", ""});
  tree.Print(*table);
  table->Print();
  p.ui->Ok();
  return {};
}

}  // namespace

sdk::Status commandGet(cli::Context& context) {
  const bool json = IsJSONOutput(context.Value("output"));
  const bool isPublic = context.Bool("public");
  const std::string catalogText = context.Value("catalog");
  auto p = RunPrologue(context);
  if (!p) return std::unexpected(p.error());

  if (isPublic) {
    models::Catalog publicCatalog;
    publicCatalog.Label = "Public Catalog";
    publicCatalog.ShortDescription = "Public Catalog";
    auto offerings = p->client.GetPublicOfferings("public", "", true);
    if (!offerings) return std::unexpected(offerings.error());
    publicCatalog.Offerings = std::move(offerings->Resources);
    if (json) {
      cliutils::WriteRecordJSON(context, publicCatalog);
      return {};
    }
    views::CatalogTree tree(publicCatalog.Label);
    for (const auto& o : publicCatalog.Offerings) tree.Add(o);
    return PrintTree(*p, tree);
  }

  if (catalogText.empty()) return std::unexpected(errors::ErrCatalogFlagRequired());
  auto catalog = p->client.GetCatalog(catalogText);
  if (!catalog) {
    if (json && catalog.error().Is(errors::ErrCatalogNotFound().kind)) {
      cliutils::WriteJSON(context, models::JSON::object());
      return {};
    }
    return std::unexpected(catalog.error());
  }
  if (json) {
    cliutils::WriteRecordJSON(context, *catalog);
    return {};
  }
  // The tree is made while the offerings arrive, each offering's node as
  // soon as it is read; the offering itself is not kept. Without its
  // offerings the catalog is still shown.
  views::CatalogTree tree(catalog->Label);
  auto offerings = p->client.GetOfferingsEach(catalog->ID, [&tree](models::Offering* o) {
    if (o == nullptr) {
      tree.Clear();
      return;
    }
    tree.Add(*o);
    *o = models::Offering{};
  });
  if (!offerings) {
    tree.Clear();
    for (const auto& o : catalog->Offerings) tree.Add(o);
  }
  return PrintTree(*p, tree);
}

}  // namespace kt::commands
