#!/usr/bin/env bash
# A preset that changes the latency, loaded through Ardour 7's own preset mechanism while the
# session records: Ardour's Lua interpreter on the dummy backend plays the drum loop through track
# "t" (make_session.lua, loop_session.py) and, a second into the take, loads a .vstpreset from the
# user's preset folder with Plugin:load_preset, the call behind the plug-in window's preset menu. It
# holds the plug-in's process lock across the plug-in's setState: a latency restart asked for inside
# it would freeze Ardour for good. The preset brings a 10 ms lookahead, oversampling 2 and a depth of
# almost 0 dB. Ardour must go on (the script ends, the transport rolls on), take the new latency
# (485 samples: 480 and the filters' 5) and play, half a second after the load, what our host plays
# with the preset from the start.
#   ardour_preset_check.sh BUNDLE WORKDIR VST3HOST
# Exit 77 (skipped) without Ardour.
set -uo pipefail
bundle=$(realpath "$1")
work=$2
host=$(realpath "$3")
here=$(realpath "$(dirname "$0")")
if ! command -v ardour7-lua >/dev/null || [ ! -x /usr/lib/ardour7/ardour-vst3-scanner ]; then
  echo "Ardour 7 is not installed: skipped"
  exit 77
fi
source "$here/ardour_home.sh"
ardour_home "$work" "$bundle"

fail() { echo "FAILED: $*"; exit 1; }

# The preset, in the folder Ardour searches for the user's presets of this vendor and plug-in.
"$host" "$bundle" -g silence --seconds 0.05 --text "Lookahead Time=10" --set "Depth=1" \
  --save-state preset.vstpreset -q || fail "our host could not make the preset"
/usr/bin/python3 "$here/plugin_chunk.py" set preset.vstpreset 6 0.5 || fail "could not set the oversampling"
presets="$HOME/.vst3/presets/Brasslight/Hollowvane 1.2 DEMO"
mkdir -p "$presets"
cp preset.vstpreset "$presets/Look10.vstpreset"

HV_OUT=$work/make.txt HV_SESSION=$work/session/hv timeout 120 ardour7-lua "$here/make_session.lua" > make.log 2>&1
grep -q '^made' make.txt 2>/dev/null || { tail -20 make.log; fail "ardour7-lua could not make the session"; }
/usr/bin/python3 "$here/loop_session.py" session/hv || fail "could not put the loop into the session"

# Records the loop; a second in, the preset. Each step is written out at once: a frozen Ardour
# leaves the file as far as it got.
cat > play.lua <<'LUA'
local out = io.open(os.getenv("HV_OUT"), "w")
local function say(text) out:write(text .. "\n") out:flush() end
AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:start()
local session = load_session(os.getenv("HV_DIR"), "hv")
if not session then say("no session") return end
local proc
for t in session:get_tracks():iter() do
  if not t:nth_plugin(0):isnil() then proc = t:nth_plugin(0) end
end
local plugin = proc:to_insert():plugin(0)
local preset = plugin:preset_by_label("Look10")
if not preset then say("no preset") return end
say("latency-before " .. tostring(proc:signal_latency()))
session:maybe_enable_record(false)
session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
while session:transport_sample() < 48000 do ARDOUR.LuaAPI.usleep(10000) end
say("loading-at " .. tostring(session:transport_sample()))
local loaded = plugin:load_preset(preset)
say("loaded " .. tostring(loaded) .. " at " .. tostring(session:transport_sample()))
ARDOUR.LuaAPI.usleep(200000)
say("rolling-at " .. tostring(session:transport_sample()))
while session:transport_sample() < 4 * 48000 do ARDOUR.LuaAPI.usleep(10000) end
session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(500000)
say("latency-after " .. tostring(proc:signal_latency()))
session:save_state("", false, false, false, false, false)
close_session()
say("closed")
out:close()
LUA
HV_OUT=$work/play.txt HV_DIR=$work/session/hv timeout 60 ardour7-lua play.lua > play.log 2>&1
cat play.txt 2>/dev/null
grep -q '^closed' play.txt 2>/dev/null || { tail -5 play.log; fail "Ardour did not come back from the preset load (play.txt)"; }
grep -q '^loaded true' play.txt || fail "Ardour could not load the preset"

# Our host plays the recorded input with the preset from the start.
takes=$work/session/hv/interchange/hv/audiofiles
/usr/bin/python3 "$here/audio_check.py" input "$takes" take-in.wav > take-in.log 2>&1 || fail "no take of the input"
"$host" "$bundle" -i take-in.wav -o host.wav --load-state preset.vstpreset --block 1024 > host.log 2>&1 \
  || fail "our host could not render the take (host.log)"
expected=$(awk '/^latency/ {l=$2} END {print l}' host.log)

status=0
latency=$(awk '/^latency-after/ {print $2}' play.txt)
if [ "$latency" = "$expected" ] && [ "$expected" = 485 ]; then
  echo "ok     Ardour took the preset's latency: $latency samples"
else
  echo "FAILED Ardour's latency for the plug-in after the load: $latency samples ($expected expected, 485)"
  status=1
fi
loading=$(awk '/^loading-at/ {print $2}' play.txt)
rolling=$(awk '/^rolling-at/ {print $2}' play.txt)
if [ -n "$loading" ] && [ -n "$rolling" ] && [ "$rolling" -gt "$loading" ]; then
  echo "ok     the transport rolled on through the load (from $loading to $rolling)"
else
  echo "FAILED the transport did not roll on through the load ($loading, $rolling)"
  status=1
fi
# Half a second after the load, Ardour's take of the output is our host's render.
/usr/bin/python3 "$here/audio_check.py" after "$takes" host.wav $(( rolling + 24000 )) 1e-4 || status=1
[ $status -eq 0 ] && echo "Ardour: a latency-changing preset loads while playing" || echo "takes and logs in $work"
exit $status
