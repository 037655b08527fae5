#include "resources/layouts.h"
#include "resources/resource_ids.h"

namespace kivo::layouts {

const forms::FormSpec kSettingsForm{
    .caption = L"Kivo Dovuvo",
    .style = forms::FormStyle::FixedDialog,
    .clientWidth = 5295,
    .clientHeight = 8520,
    .controls = {},
    .iconResourceId = IDI_KIVO,
};

}  // namespace kivo::layouts
