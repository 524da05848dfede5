# Values that belong to a deployment rather than to the code. Override any of
# them at configure time with -D<NAME>=<value>.
set(ORBISEL_IAM_CLIENT_SECRET "hv" CACHE STRING "Client secret the host CLI uses with the IAM token service")
set(ORBISEL_STAGING_API_HOST "api.stage1.halvane.net" CACHE STRING "Host name of the staging API endpoint (not production)")
set(ORBISEL_TEST_CLOUD_DOMAIN "test.cloud.zolt.com" CACHE STRING "Domain of the test cloud (not production)")
set(ORBISEL_PLUGIN_REPO_URL "https://plugins.cloud.zolt.com" CACHE STRING "Plug-in repository base URL for the production channel")
set(ORBISEL_CF_COMMUNITY_PLUGIN_REPO_URL "https://plugins.cloudfoundry.org" CACHE STRING "Cloud Foundry community plug-in repository, the default repository of a new Cloud Foundry configuration")
set(ORBISEL_TEST_CONSOLE_URL "https://test.cloud.zolt.com" CACHE STRING "Web console of the test cloud, base of the workspace activity address that validation prints (https, no trailing slash)")
set(ORBISEL_DOCS_URL "https://cloud.zolt.com" CACHE STRING "Documentation site base URL")
set(ORBISEL_KANTILE_PROD_URL "https://kt.pandex.cloud.zolt.com" CACHE STRING "Catalog-management API, production")
set(ORBISEL_KANTILE_TEST_URL "https://kt.pandex.test.cloud.zolt.com" CACHE STRING "Catalog-management API, test")
set(ORBISEL_KANTILE_DEV_URL "https://kt.pandex.dev.cloud.zolt.com" CACHE STRING "Catalog-management API, development")
set(ORBISEL_PANDEX_PROD_URL "https://pandex.cloud.zolt.com" CACHE STRING "Global service catalog API, production")
set(ORBISEL_PANDEX_TEST_URL "https://pandex.test.cloud.zolt.com" CACHE STRING "Global service catalog API, test")

configure_file(${CMAKE_CURRENT_LIST_DIR}/deploy_settings.h.in
               ${CMAKE_BINARY_DIR}/generated/deploy_settings.h @ONLY)
