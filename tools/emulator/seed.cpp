/*
 * Fills the emulator's two stores with a fixed data set that comes out the same on each run,
 * because IDs are hashes of names and times are day offsets. SeedKantile passes tables of specs to
 * AddCatalog, which builds a catalog, turns the specs into offerings with MakeOffering, stores
 * them together and then links drafts to their originals. SeedPandex turns service specs into
 * trees of service, plan and deployments, then adds the allow-list object and the category tree.
 * Renaming a seeded item changes its ID and the IDs derived from it.
 */
#include "tools/emulator/seed.h"

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

namespace emu {

namespace m = kt::models;

// Cuts the first 32 hex digits of the SHA-256 into groups of 8, 4, 4, 4 and 12, which makes 36
// characters with the dashes. Equal names give equal IDs, so callers pass path-like names such as
// px/redis-cache/plan to keep their objects apart.
std::string SeedID(const std::string& name) {
  std::string h = Sha256Hex("seed:" + name);
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" +
         h.substr(20, 12);
}

namespace {

// Day(0) is 1 January 2024, midnight UTC, and Day(40) is 10 February. The offset is widened to 64
// bits before the multiplication, so a large one does not overflow int.
m::Time Day(int daysAfter2024) { return m::Time::FromUnix(1704067200 + int64_t{daysAfter2024} * 86400); }

// The tables in SeedKantile fill the spec structs by position, so a field added in the middle
// would shift the values of existing rows. An empty draftOf marks an ordinary version.
struct VersionSpec {
  std::string version;
  std::string state;  // new, validated, account-published, ..., deprecated
  std::string draftOf;  // version text of the published version this is a working copy of
};

// The order of the versions matters: it sets their dates, and a draft can name only a version
// listed above it.
struct KindSpec {
  std::string format, install, target;
  std::vector<VersionSpec> versions;
};

struct OfferingSpec {
  std::string name;
  std::string label;
  std::string description;
  std::vector<std::string> tags;
  std::vector<KindSpec> kinds;
};

// Collects the links while the offerings of one catalog are built; AddCatalog applies them once
// the versions are in the store.
struct Drafts {
  std::vector<std::pair<std::string, std::string>> links;  // draft version ID -> original locator
};

// Builds one offering without touching the store. The catalog must already have its ID, label and
// owning account, because they go into the offering's ID, its CRN and the version locators.
m::Offering MakeOffering(const m::Catalog& catalog, const OfferingSpec& spec, int day, Drafts& drafts) {
  m::Offering o;
  // The account is not part of this name, so a pair of catalog label and offering name has to stay
  // unique across accounts too.
  o.ID = SeedID(catalog.Label + "/" + spec.name);
  o.CaldrixID = o.ID;
  o.Rev = "1-" + Sha256Hex(o.ID).substr(0, 32);
  o.CRN = "crn:v1:zoltcloud:public:kantile:global:a/" + catalog.OwningAccount + ":" + catalog.ID + ":offering:" + o.ID;
  o.Label = spec.label;
  o.Name = spec.name;
  o.Tags = spec.tags;
  o.ShortDescription = spec.description;
  o.LongDescription = spec.description + ". Seeded by the local emulator.";
  o.OfferingDocsURL = "https://docs.example.com/" + spec.name;
  o.Created = Day(day);
  o.Updated = Day(day + 30);
  o.Provider = "zolt_third_party";
  for (const auto& ks : spec.kinds) {
    m::Kind k;
    k.ID = Sha256Hex(o.ID + ks.format + ks.target).substr(0, 16);
    k.FormatKind = ks.format;
    k.InstallKind = ks.install;
    k.TargetKind = ks.target;
    k.Created = Day(day);
    k.Updated = Day(day + 30);
    // Makes each version a day younger than the one before it. nginx-ingress is built with day 13,
    // so its 1.0.0 is created on day 13 and 1.3.0, the fifth in the list, on day 17.
    int n = 0;
    for (const auto& vs : ks.versions) {
      m::Version v;
      // The target keeps versions of different kinds apart: log-shipper has a 0.9.0 for kbx and
      // another for terraform. The format is left out, so two kinds with the same target must not
      // share a version text.
      v.ID = SeedID(o.ID + "/" + ks.target + "/" + vs.version);
      v.Version = vs.version;
      // Any format other than helm and terraform falls through to the disk image ending; in the
      // tables that is the kind of ubuntu-hardened.
      std::string ext = ks.format == "helm" ? ".tgz" : ks.format == "terraform" ? ".tar.gz" : ".qcow2";
      v.TgzURL = "https://archives.example.com/" + spec.name + "/" + spec.name + "-" + vs.version + ext;
      v.RepoURL = "https://archives.example.com/" + spec.name;
      // Hashes the text of the URL, which gives a stable value without an archive to read.
      v.Sha = Sha256Hex(v.TgzURL);
      v.Created = Day(day + n);
      v.Updated = Day(day + n + 1);
      // A draft link names the original by this locator, but the draft itself by its plain version
      // ID.
      v.VersionLocator = catalog.ID + "." + v.ID;
      v.State.Current = vs.state;
      // Equal to the update time, and one day after the creation and validation times.
      v.State.CurrentEntered = Day(day + n + 1);
      v.Deprecated = vs.state == "deprecated";
      if (ks.format == "helm") {
        v.Install.Instructions = "helm install " + spec.name + " " + spec.name + "-" + vs.version + ".tgz";
        v.PreInstall = {NamespacePreinstall("Creates the namespace the chart expects.")};
        m::Configuration replicas;
        replicas.Key = "replicaCount";
        replicas.Type = "number";
        replicas.DefaultValue = 2;
        replicas.Description = "Number of replicas";
        v.Configuration = {replicas};
      } else if (ks.format == "terraform") {
        v.Install.Instructions = "terraform apply";
      } else {
        v.Install.Instructions = "Create a virtual server from the image.";
      }
      // Every state except new, deprecated included, comes with a finished and valid validation
      // dated to the day of creation. A new version keeps its default validation record.
      if (vs.state != "new") {
        v.Validation.Requested = Day(day + n);
        v.Validation.Completed = Day(day + n);
        v.Validation.State = "valid";
        v.Validation.LastOperation = "install";
        v.Validation.Target["workspace_id"] = "us-south.workspace." + spec.name + ".seed";
      }
      v.Licenses = {m::License{"Apache-2.0", "Apache License 2.0", "", "https://www.apache.org/licenses/LICENSE-2.0", ""}};
      // The search covers only versions of this kind that are already built, which is why
      // 1.1.0-draft stands below 1.1.0 in the table. A draftOf that matches nothing adds no link
      // and reports no error.
      if (!vs.draftOf.empty()) {
        for (const auto& other : k.Versions) {
          if (other.Version == vs.draftOf) drafts.links.emplace_back(v.ID, other.VersionLocator);
        }
      }
      k.Versions.push_back(std::move(v));
      ++n;
    }
    o.Kinds.push_back(std::move(k));
  }
  // Only an offering whose single kind is helm gets a plan. redis-operator has one; log-shipper,
  // with two kinds, and vpc-landing-zone, with terraform, have none.
  if (o.Kinds.size() == 1 && o.Kinds[0].FormatKind == "helm") {
    m::Plan plan;
    plan.ID = Sha256Hex(o.ID + "plan").substr(0, 16);
    plan.Name = "standard";
    plan.Label = "Standard";
    plan.Created = plan.Updated = Day(day);
    plan.ShortDescription = "Standard deployment";
    o.Kinds[0].Plans = {plan};
  }
  for (const auto& k : o.Kinds) {
    for (const auto& v : k.Versions) {
      // One matching version is enough. A public-published version sets both flags, as 1.0.0 does
      // for nginx-ingress, while zolt-published sets just the first, as 6.2.0 does for
      // redis-operator. An account-published version sets neither.
      if (v.State.Current == "zolt-published" || v.State.Current == "public-published") o.ZoltPublishApproved = true;
      if (v.State.Current == "public-published") o.PublicPublishApproved = true;
    }
  }
  return o;
}

// The catalog's own fields are filled before the loop because MakeOffering reads them. An empty
// spec list is valid and stores a catalog without offerings.
void AddCatalog(KantileStore& store, const std::string& account, const std::string& label,
                const std::string& description, int day, const std::vector<OfferingSpec>& specs) {
  m::Catalog c;
  c.ID = SeedID("catalog/" + account + "/" + label);
  c.Label = label;
  c.ShortDescription = description;
  c.CRN = "crn:v1:zoltcloud:public:kantile:global:a/" + account + ":" + c.ID + "::";
  // The same text as the ID of the Default group in the resource routes. Change both together, or
  // the catalogs name a group that the route does not list.
  c.ResourceGroupID = "5a3c1e0f2b4d4f6a8c0e1f3a5b7c9d1e";
  c.Created = Day(day);
  c.Updated = Day(day + 10);
  c.OwningAccount = account;
  c.CatalogFilters.IncludeAll = true;
  std::vector<m::Offering> offerings;
  Drafts drafts;
  int d = day;
  // The day grows by 3 before each call, so every offering is younger than its catalog. Dev
  // Catalog starts at day 10 and its offerings get days 13, 16, 19 and 22.
  for (const auto& spec : specs) offerings.push_back(MakeOffering(c, spec, d += 3, drafts));
  store.AddSeedCatalog(account, c, std::move(offerings));
  // Links come after the catalog because they refer to versions that reach the store with the call
  // above.
  for (const auto& [draft, original] : drafts.links) store.SetSeedDraft(draft, original);
}

}  // namespace

// Server::Init calls this only when no saved state was loaded, so the seed is not mixed into saved
// catalogs. The versions cover the states new, validated, account-published, zolt-published,
// public-published and deprecated.
void SeedKantile(KantileStore& store, const std::string& account, const std::string& otherAccount) {
  AddCatalog(store, account, "Dev Catalog", "Offerings under development", 10,
             {
                 {"nginx-ingress", "nginx-ingress", "Ingress controller for Kubernetes clusters",
                  {"network", "containers"},
                  {{"helm", "helm", "kbx",
                    {{"1.0.0", "public-published", ""},
                     {"1.1.0", "account-published", ""},
                     {"1.1.0-draft", "new", "1.1.0"},
                     {"1.2.0", "validated", ""},
                     {"1.3.0", "new", ""}}}}},
                 {"redis-operator", "redis-operator", "Operator that runs Redis clusters on OpenShift",
                  {"databases"},
                  {{"helm", "helm", "ocx", {{"6.2.0", "zolt-published", ""}, {"7.0.0", "new", ""}}}}},
                 {"vpc-landing-zone", "vpc-landing-zone", "Terraform template for a secure VPC",
                  {"network", "dev_ops"},
                  {{"terraform", "terraform", "terraform",
                    {{"2.0.0", "deprecated", ""}, {"2.1.0", "account-published", ""}}}}},
                 {"ubuntu-hardened", "ubuntu-hardened", "Hardened virtual server image",
                  {"compute", "security"},
                  {{"ves_sora", "image", "vsi", {{"22.4.1", "new", ""}}}}},
             });
  AddCatalog(store, account, "Production Apps", "Software released to the account", 40,
             {
                 {"payments-api", "payments-api", "Payments service with its database migrations",
                  {"dev_ops"},
                  {{"helm", "helm", "kbx", {{"3.3.0", "deprecated", ""}, {"3.4.0", "public-published", ""}}}}},
                 {"log-shipper", "log-shipper", "Ships container logs to the log service",
                  {"logging", "monitoring"},
                  {{"helm", "helm", "kbx", {{"0.9.0", "account-published", ""}}},
                   {"terraform", "terraform", "terraform", {{"0.9.0", "account-published", ""}}}}},
                 {"ml-notebooks", "ml-notebooks", "Notebook server for machine learning teams",
                  {"ai"},
                  {{"helm", "helm", "ocx", {{"1.0.0", "public-published", ""}}}}},
             });
  AddCatalog(store, account, "Production Archive", "Retired software", 70,
             {
                 {"legacy-portal", "legacy-portal", "The old customer portal",
                  {"dev_ops"},
                  {{"terraform", "terraform", "terraform", {{"1.0.0", "deprecated", ""}}}}},
             });
  // The one seeded catalog with an empty description and no offerings.
  AddCatalog(store, account, "Sandbox", "", 90, {});
  AddCatalog(store, otherAccount, "Other Account Catalog", "Belongs to another account", 20,
             {
                 {"partner-app", "partner-app", "Software of another account",
                  {"storage"},
                  {{"helm", "helm", "kbx", {{"1.0.0", "public-published", ""}}}}},
             });
}

namespace {

// Filled by position in SeedPandex. The last fields have defaults, so most rows stop after the
// day; legacy-queue has to write out hidden as false to reach active.
struct ServiceSpec {
  std::string name;
  std::string displayName;
  std::string kind;
  std::string description;
  std::vector<std::string> tags;
  std::vector<std::string> pricing;
  std::string provider;
  std::vector<std::string> regions;
  int day = 0;
  bool hidden = false;
  bool active = true;
};

// An active child object (plan or deployment) of `parent`, with its times and
// provider.
m::PXobject ChildOf(const m::PXobject& parent, const std::string& kind, const std::string& seedName,
                    std::string name) {
  m::PXobject c;
  c.ID = SeedID(seedName);
  c.Name = std::move(name);
  c.Kind = kind;
  c.Active = true;
  // The parent's ID, URL, times and provider are copied here, so they must be set before the call.
  c.ParentID = parent.ID;
  c.ParentURL = parent.URL;
  c.Created = parent.Created;
  c.Updated = parent.Updated;
  c.URL = "/api/v1/" + c.ID;
  c.Provider = parent.Provider;
  c.Metadata.Other.SetGiven();
  c.Children.SetGiven();
  return c;
}

// Builds a service with one plan below it and one deployment per region below the plan. Each level
// is completed before it is moved into its parent, because a moved object can no longer be filled
// in or serve as a parent. redis-cache, with two regions, yields four objects.
m::PXobject MakeService(const ServiceSpec& s) {
  m::PXobject o;
  o.ID = SeedID("px/" + s.name);
  o.Name = s.name;
  o.Kind = s.kind;
  o.Active = s.active;
  o.Created = Day(s.day);
  o.Updated = Day(s.day + 100);
  o.CatalogCrn = "crn:v1:zoltcloud:public:globalcatalog::::" + s.kind + ":" + o.ID;
  o.URL = "/api/v1/" + o.ID;
  o.Tags = m::NullableList<std::string>(s.tags);
  o.PricingTags = m::NullableList<std::string>(s.pricing);
  o.Provider.Name = s.provider;
  o.Images.Image = "https://images.example.com/" + s.name + ".svg";
  o.OverviewUI.En.DisplayName = s.displayName;
  o.OverviewUI.En.Description = s.description;
  o.OverviewUI.En.LongDescription = s.description + ". Available in " + std::to_string(s.regions.size()) + " regions.";
  o.Metadata.OriginalName = s.name;
  // Derived from the tags, so adding this exact tag to a row of the table is all it takes to set
  // the flag.
  o.Metadata.RcCompatible = std::find(s.tags.begin(), s.tags.end(), "rc_compatible") != s.tags.end();
  o.Metadata.UI.Hidden = s.hidden;
  o.Metadata.UI.Urls.SetGiven();
  o.Metadata.UI.Urls["doc_url"] = "https://docs.example.com/" + s.name;
  o.Metadata.Other.SetGiven();
  // True for entries of the kind service; the iaas, template and runtime entries get false.
  o.Metadata.Service["bindable"] = s.kind == "service";
  o.Children.SetGiven();

  m::PXobject plan = ChildOf(o, "plan", "px/" + s.name + "/plan", s.name + "-standard");
  plan.Tags.SetGiven();
  plan.PricingTags = m::NullableList<std::string>(s.pricing);
  plan.OverviewUI.En.DisplayName = "Standard";
  plan.OverviewUI.En.Description = "Standard plan of " + s.displayName;
  // The first pricing tag decides, so the order in the table counts: object-storage lists free
  // before paid and becomes free, message-hub becomes lite. The check for an empty list is needed
  // because front() on one is undefined.
  plan.Metadata.Pricing["type"] = s.pricing.empty() ? "free" : s.pricing.front();
  for (const auto& region : s.regions) {
    // The region completes the seed name, as in px/redis-cache/us-east. A region called plan would
    // get the same ID as the plan itself.
    m::PXobject dep = ChildOf(plan, "deployment", "px/" + s.name + "/" + region, s.name + "-" + region);
    dep.Tags = m::NullableList<std::string>(std::vector<std::string>{region});
    dep.PricingTags.SetGiven();
    dep.OverviewUI.En.DisplayName = s.displayName + " in " + region;
    dep.Metadata.Deployment["location"] = region;
    plan.Children.push_back(m::Ref<m::PXobject>(std::move(dep)));
  }
  o.Children.push_back(m::Ref<m::PXobject>(std::move(plan)));
  return o;
}

// Without children the member is left out altogether, as the default null stands for none. The
// tags start as an explicit array, so an empty list still comes out as an array.
JSON Category(const std::string& id, const std::string& name, std::initializer_list<const char*> tags,
              JSON children = nullptr) {
  JSON c = {{"id", id}, {"display_name", {{"en", name}}}, {"tags", JSON::array()}};
  for (const char* t : tags) c["tags"].push_back(t);
  if (!children.is_null()) c["children"] = std::move(children);
  return c;
}

}  // namespace

// Server::Init runs this with or without a saved state, because SaveState does not write this
// store. LoadPandexFiles comes afterwards and can replace the categories and add further objects.
void SeedPandex(PandexStore& store) {
  const std::vector<std::string> all = {"us-south", "us-east", "eu-de", "eu-gb", "jp-tok"};
  const std::vector<ServiceSpec> services = {
      {"object-storage", "Object Storage", "service", "Durable storage for unstructured data",
       {"storage", "rc_compatible"}, {"free", "paid"}, "Zolt", all, 10},
      {"postgresql-db", "Databases for PostgreSQL", "service", "Managed PostgreSQL database",
       {"databases", "rc_compatible", "hipaa"}, {"paid"}, "Zolt", {"us-south", "eu-de"}, 40},
      {"redis-cache", "Databases for Redis", "service", "Managed in-memory cache and store",
       {"databases"}, {"paid"}, "Zolt", {"us-south", "us-east"}, 55},
      {"kube-service", "Kubernetes Service", "service", "Managed Kubernetes clusters",
       {"containers", "rc_compatible"}, {"free", "paid"}, "Zolt", all, 5},
      {"message-hub", "Message Hub", "service", "Event streaming for applications",
       {"dev_ops", "integration"}, {"lite", "paid"}, "Zolt", {"us-south", "eu-gb"}, 80},
      {"key-vault", "Key Vault", "service", "Keys and secrets under your control",
       {"security", "hipaa"}, {"paid"}, "Zolt", {"us-south", "us-east", "eu-de"}, 120},
      {"log-analysis", "Log Analysis", "service", "Search and alert on your logs",
       {"logging", "monitoring"}, {"lite", "paid"}, "Partner Labs", {"us-south", "eu-de", "jp-tok"}, 150},
      {"ml-studio", "Machine Learning Studio", "service", "Build and deploy machine learning models",
       {"ai", "machine_learning"}, {"lite"}, "Zolt", {"us-south"}, 200},
      {"toolchain", "Continuous Delivery", "service", "Pipelines and toolchains for your code",
       {"dev_ops", "ci_cd"}, {"free"}, "Zolt", {"us-south", "eu-de"}, 230},
      {"virtual-server", "Virtual Server", "iaas", "Virtual machines with flexible profiles",
       {"compute"}, {"paid"}, "Zolt", all, 1},
      {"vpc-template", "VPC Landing Zone Template", "template", "Deploys a secure VPC with Terraform",
       {"network", "dev_ops"}, {"free"}, "Community", {"us-south"}, 260},
      {"node-runtime", "Node.js Runtime", "runtime", "Run JavaScript applications",
       {"dev_ops"}, {"free"}, "Community", {"us-south", "eu-gb"}, 300},
      {"quantum-preview", "Quantum Preview", "service", "Experimental quantum simulator",
       {"ai", "zolt_beta"}, {"free"}, "Zolt", {"us-east"}, 320, true},
      {"legacy-queue", "Legacy Message Queue", "service", "Retired queue service",
       {"integration"}, {"paid"}, "Zolt", {"us-south"}, 0, false, false},
  };
  for (const auto& s : services) store.Add(MakeService(s));

  m::PXobject allow;
  // A fixed constant instead of a SeedID, so the ID does not depend on the object's name.
  allow.ID = kAllowListObjectID;
  allow.Name = "kantile-cli-allow-list";
  allow.Kind = "allow_list";
  allow.Active = true;
  allow.Created = allow.Updated = Day(0);
  allow.OverviewUI.En.DisplayName = "Catalog management CLI access";
  allow.Metadata.UI.Hidden = true;
  allow.Metadata.Other.SetGiven();
  allow.Children.SetGiven();
  allow.Tags.SetGiven();
  allow.PricingTags.SetGiven();
  store.Add(std::move(allow));

  // Developer Tools carries Continuous Delivery as a child, the only nested entry. The tag ci_cd
  // stands on that child and not on its parent.
  JSON categories = JSON::array({
      Category("ai", "AI / Machine Learning", {"ai", "machine_learning"}),
      Category("compute", "Compute", {"compute", "vsi"}),
      Category("containers", "Containers", {"containers", "kubernetes"}),
      Category("databases", "Databases", {"databases", "database"}),
      Category("devops", "Developer Tools", {"dev_ops", "developer_tools"},
               JSON::array({Category("ci-cd", "Continuous Delivery", {"ci_cd"})})),
      Category("integration", "Integration", {"integration"}),
      Category("logging", "Logging and Monitoring", {"logging", "monitoring"}),
      Category("network", "Networking", {"network", "networking"}),
      Category("security", "Security", {"security", "hipaa"}),
      Category("storage", "Storage", {"storage"}),
  });
  store.SetCategories(std::move(categories));
}

}  // namespace emu
