/*
 * Maps a feature bullet to JSON through one table, each row of which is marked omit-empty, so a
 * bullet with only a title needs just the "title" key.
 */
#include "plugin/models/feature.h"

#include "plugin/models/records_codec.h"

namespace kt::models {

namespace {

const detail::FieldDef<FeatureBullet> kFeatureBulletFields[] = {
    KT_FIELD_OMITEMPTY(FeatureBullet, "title_i_18_n", TitleI18n),
    KT_FIELD_OMITEMPTY(FeatureBullet, "title", Title),
    KT_FIELD_OMITEMPTY(FeatureBullet, "description_i_18_n", DescriptionI18n),
    KT_FIELD_OMITEMPTY(FeatureBullet, "descripton", Description),
};

}  // namespace

KT_MODELS_DEFINE_RECORD(FeatureBullet, kFeatureBulletFields)

}  // namespace kt::models
