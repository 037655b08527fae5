# shellcheck shell=bash
# The install folder's file names, as settings/install_folder.h (the header both
# programs and the installer take them from) spells them. Source it; it sets
# kivo_renderer_file, kivo_snapshot_file and kivo_settings_file.
kivo__install_name() {
  sed -n "s/.*$1 = L\"\\([^\"]*\\)\".*/\\1/p" \
    "$(dirname "${BASH_SOURCE[0]}")/../settings/install_folder.h"
}
# shellcheck disable=SC2034  # used by the scripts that source this file
kivo_renderer_file=$(kivo__install_name kRendererFile)
kivo_snapshot_file=$(kivo__install_name kSnapshotFile)
kivo_settings_file=$(kivo__install_name kSettingsFile)
if [ -z "$kivo_renderer_file" ] || [ -z "$kivo_snapshot_file" ] || [ -z "$kivo_settings_file" ]; then
  echo "install-names: settings/install_folder.h names no renderer, snapshot or settings file" >&2
  return 1 2>/dev/null || exit 1
fi
