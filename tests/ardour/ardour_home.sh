# Sourced by the Ardour checks: a fresh work folder that is Ardour's whole world ($HOME and every
# XDG folder, no LV2 path to search), with the bundle in ~/.vst3 and scanned. Ardour's Lua
# interpreter never scans by itself; it reads the scanner's cache, keyed by the module's path.
#   ardour_home WORKDIR BUNDLE    (leaves the shell in WORKDIR; scan.log holds the scanner's output)
ardour_home() {
  local work=$1 bundle=$2
  rm -rf "$work"; mkdir -p "$work"/{home/.vst3,config/ardour7,data,cache,state,empty}
  cd "$work" || return 1
  export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
  export XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work/state LV2_PATH=$work/empty
  cp -r "$bundle" "$HOME/.vst3/"
  sleep 1.1  # Ardour ignores a scan cache that is not newer, in whole seconds, than the module
  LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner "$HOME/.vst3/$(basename "$bundle")" \
    > scan.log 2>&1
}
