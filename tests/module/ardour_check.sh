#!/usr/bin/env bash
# Loads the built bundle in Ardour, a third-party Linux VST 3 host, when it is
# installed (Debian's `ardour`): its scanner must list the processor class,
# and a headless session must create the plug-in on a track, save and close.
# Exit 77 (skipped) without Ardour.
set -euo pipefail
bundle=$1
scanner=/usr/lib/ardour7/ardour-vst3-scanner
if [ ! -x "$scanner" ] || ! command -v ardour7-lua >/dev/null; then
  echo "Ardour 7 is not installed: skipped"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home/.vst3" "$work/empty"
cp -r "$bundle" "$work/home/.vst3/"
# Ardour ignores a scan cache that is not newer, in whole seconds, than the module.
sleep 1.1
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
export XDG_STATE_HOME=$work/state LV2_PATH=$work/empty
name=$(basename "$bundle")

# The scanner exits 0 even when a module fails to load: read its cache.
LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" "$HOME/.vst3/$name" > "$work/scan.log" 2>&1 || true
if ! grep -rq 'uid="3C7E91A458D2B06FE41F7A930B6C25D8" name="Hollowvane 1.2 DEMO"' "$XDG_CACHE_HOME"; then
  cat "$work/scan.log"
  echo "FAILED: Ardour's scanner did not list the processor class"
  exit 1
fi

cat > "$work/session.lua" <<'LUA'
local out = io.open(os.getenv("HV_OUT"), "w")
AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:start()
local session = create_session(os.getenv("HV_SESSION"), "hv", 48000)
if not session then out:write("no session\n") out:close() return end
local track = session:new_audio_track(2, 2, nil, 1, "t", ARDOUR.PresentationInfo.max_order,
                                      ARDOUR.TrackMode.Normal, true):front()
local plugin = ARDOUR.LuaAPI.new_plugin(session, "Hollowvane 1.2 DEMO", ARDOUR.PluginType.VST3, "")
if plugin:isnil() then out:write("no plugin\n") out:close() return end
track:add_processor_by_index(plugin, 0, nil, true)
out:write("parameters " .. tostring(plugin:to_insert():plugin(0):parameter_count()) .. "\n")
out:flush()
session:save_state("", false, false, false, false, false)
close_session()
out:write("closed\n")
out:close()
LUA
HV_OUT=$work/out.txt HV_SESSION=$work/session/hv timeout 120 ardour7-lua "$work/session.lua" > "$work/lua.log" 2>&1 || true
cat "$work/out.txt" 2>/dev/null || true
if ! grep -q '^parameters [1-9]' "$work/out.txt" 2>/dev/null || ! grep -q '^closed' "$work/out.txt"; then
  tail -20 "$work/lua.log"
  echo "FAILED: Ardour could not create the plug-in in a session"
  exit 1
fi
echo "Ardour scanned the bundle and created the plug-in in a session"
