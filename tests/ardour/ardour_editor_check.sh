#!/usr/bin/env bash
# The editor in Ardour 7's GUI, as a producer uses it: Ardour runs under Xvfb with a window
# manager on its dummy audio backend, with a stereo track "t" carrying the plug-in and its editor
# open, fed by track "src", which plays a drum loop. Real pointer and keyboard input (XTest, through
# xdotool) drags Depth by 30 pixels, types a threshold of -30 dB and a lookahead of 10 ms (a
# parameter Ardour 7.3 does not list, so only the controller's message brings it to the processor);
# the plug-in window's latency button must change with it. Then the loop plays once while tracks
# "rec-in" and "rec-out" record the plug-in's input and output (Ardour processes in place): the
# output must be finite, 480 samples late, dip at each hit and match our host's render of the
# recorded input with the settings the session stored. Before any input, with the editor open and
# its meters running, the session must still be unmodified: an edit the plug-in reported of its own
# accord would count as the user's. While it plays, the meters and scope must move between two
# screenshots. Last a click on Bypass. The saved session, reloaded by Ardour's own Lua interpreter,
# must show exactly those changes and a plug-in latency of 480 samples (10 ms at 48 kHz): a
# restored lookahead reaches Ardour's delay compensation. The same session with the lookahead
# synced to a quarter note must give 24000 samples at the session's 120 BPM and 48000 once Lua sets
# 60 BPM. An untouched instance, reloaded and saved, must store the state it was created with, byte
# for byte. Screenshots stay in the work folder.
#   ardour_editor_check.sh BUNDLE WORKDIR VST3HOST
set -uo pipefail
bundle=$(realpath "$1")
work=$2
host=$(realpath "$3")
here=$(realpath "$(dirname "$0")")
for tool in ardour ardour7-lua Xvfb openbox xdotool wmctrl xwininfo import compare; do
  command -v "$tool" >/dev/null || { echo "FAILED: $tool is missing (tools/setup.sh installs it)"; exit 1; }
done
source "$here/ardour_home.sh"
ardour_home "$work" "$bundle"

fail() { echo "FAILED: $*"; exit 1; }

# --- the session, made headlessly (make_session.lua) --------------------------------------
# Prints the plug-in's parameters and latency as Ardour holds them after loading the session, and
# with HV_SAVE set saves it again after a few cycles (the parameter values Ardour sends on loading
# reach the plug-in in its first cycle).
cat > read.lua <<'LUA'
local out = io.open(os.getenv("HV_OUT"), "w")
AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:start()
local session = load_session(os.getenv("HV_DIR"), "hv")
if not session then out:write("no session\n") out:close() return end
for t in session:get_tracks():iter() do
  local proc = t:nth_plugin(0)
  if not proc:isnil() then
    local pi = proc:to_insert():plugin(0)
    for i = 0, pi:parameter_count() - 1 do
      local label = pi:parameter_label(i)
      if label:sub(1, 1) ~= "~" then
        out:write(string.format("param %s=%.6f\n", label, ARDOUR.LuaAPI.get_processor_param(proc, i)))
      end
    end
    local ok, latency = pcall(function () return proc:signal_latency() end)
    if not ok then ok, latency = pcall(function () return proc:to_insert():effective_latency() end) end
    out:write("latency " .. tostring(latency) .. "\n")
    out:write("route-latency " .. tostring(t:signal_latency()) .. "\n")
  end
end
out:flush()
if os.getenv("HV_SAVE") then
  ARDOUR.LuaAPI.wait_for_process_callback(4, 5000)
  session:save_state("", false, false, false, false, false)
  out:write("saved\n")
end
close_session()
out:close()
LUA
# The plug-in's latency in a session whose lookahead follows the tempo: at the session's tempo,
# then at 60 BPM. The audio engine runs meanwhile, so the plug-in hears the tempo.
cat > tempo.lua <<'LUA'
local out = io.open(os.getenv("HV_OUT"), "w")
AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:start()
local session = load_session(os.getenv("HV_DIR"), "hv")
if not session then out:write("no session\n") out:close() return end
local proc
for t in session:get_tracks():iter() do
  if not t:nth_plugin(0):isnil() then proc = t:nth_plugin(0) end
end
ARDOUR.LuaAPI.usleep(1500000)
out:write("latency-at-start " .. tostring(proc:signal_latency()) .. "\n")
out:flush()
local tm = Temporal.TempoMap.fetch_writable()
tm:set_tempo(Temporal.Tempo(60, 60, 4), Temporal.timepos_t(0))
Temporal.TempoMap.update(tm)
ARDOUR.LuaAPI.usleep(1500000)
out:write("latency-at-60 " .. tostring(proc:signal_latency()) .. "\n")
out:flush()
close_session()
out:close()
LUA
HV_OUT=$work/make.txt HV_SESSION=$work/session/hv timeout 120 ardour7-lua "$here/make_session.lua" > make.log 2>&1
grep -q '^made' make.txt 2>/dev/null || { tail -20 make.log; fail "ardour7-lua could not make the session"; }
/usr/bin/python3 "$here/loop_session.py" session/hv || fail "could not put the loop into the session"
cp session/hv/hv.ardour before.ardour
# The untouched instance: loaded and saved again in a copy of the session.
rm -rf untouched; mkdir untouched; cp -r session/hv untouched/hv
HV_OUT=$work/before.txt HV_DIR=$work/untouched/hv HV_SAVE=1 timeout 120 ardour7-lua read.lua > read-before.log 2>&1

# The editor opens with the session (its window remembered as visible); the engine is the dummy
# backend, as the saved engine state and the session's hints say, and the transport stops at the
# session's end.
/usr/bin/python3 - "$work" <<'PY'
import re, sys
work = sys.argv[1]
p = work + '/session/hv/hv.ardour'
s = open(p).read()
route = re.search(r'<Route [^>]*id="(\d+)" name="t"', s).group(1)
proc = re.search(r'<Processor id="(\d+)"[^>]*type="vst3"', s).group(1)
s = s.replace('</Session>', '<Extra><UI><Window name="P-%s-%s" visible="1" x-off="20" y-off="20" '
              'x-size="-1" y-size="-1" custom-ui="1"/></UI></Extra>\n</Session>' % (route, proc))
s = re.sub(r'<EngineHints [^>]*/>', '<EngineHints backend="Dummy" input-device="Sine Wave" output-device="Sine Wave"/>', s)
open(p, 'w').write(s)
open(work + '/config/ardour7/config', 'w').write('''<?xml version="1.0" encoding="UTF-8"?>
<Ardour><Config><Option name="hide-dummy-backend" value="0"/><Option name="stop-at-session-end" value="1"/></Config>
<Extra><AudioMIDISetup><EngineStates>
<State backend="None (Dummy)" driver="Normal Speed" device="Sine Wave" input-device="" output-device="" sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="" lru="1"><MIDIDevices/></State>
</EngineStates></AudioMIDISetup></Extra></Ardour>
''')
PY
touch config/ardour7/.a7  # no first-run wizard

# --- Ardour's GUI ----------------------------------------------------------------------------
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; }
trap cleanup EXIT
exec 3> display.txt
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp > xvfb.log 2>&1 &
pids+=($!)
for i in $(seq 50); do [ -s display.txt ] && break; sleep 0.1; done
export DISPLAY=:$(head -1 display.txt)
openbox > openbox.log 2>&1 &
pids+=($!)
sleep 1
setsid ardour -a -n "$work/session/hv/hv.ardour" > ardour.log 2>&1 < /dev/null &
pids+=($!)
editor=""
for i in $(seq 120); do
  sleep 1
  # Dialogs that may come up on the way (a device notice, the engine set-up) take their default.
  if wmctrl -l | grep -q -E "Audio/MIDI Setup|  vm $"; then xdotool key Return; fi
  top=$(wmctrl -l | awk '/Hollowvane/ {print $1}')
  [ -n "$top" ] || continue
  editor=$(xwininfo -id "$top" -tree | awk '/1 child:/ {getline; print $1}')
  [ -n "$editor" ] && break
done
[ -n "$editor" ] || { import -window root screen.png; fail "the editor did not open in Ardour (screen.png)"; }
sleep 2
eval "$(xwininfo -id "$editor" | awk '/Absolute upper-left X/ {print "ox="$4} /Absolute upper-left Y/ {print "oy="$4}')"
# Ardour's toolbar above the editor: its height, and the latency button at its left.
toolbar=$(( oy - $(xwininfo -id "$top" | awk '/Absolute upper-left Y/ {print $4}') ))
at() { xdotool mousemove $((ox + $1)) $((oy + $2)); sleep 0.2; }
import -window "$editor" editor-before.png
# Ardour's main window puts "*" before the name of a modified session.
session_title() { wmctrl -l | grep -o '[*]*hv - Ardour$' | head -1; }
sleep 1; untouched_title=$(session_title)

at 620 93; xdotool mousedown 1                            # Depth's handle, 30 pixels down
for s in 1 2 3 4 5 6; do at 620 $((93 + 5 * s)); done
xdotool mouseup 1; sleep 0.5
at 300 350; xdotool click 1; sleep 0.5                     # Threshold's value field
xdotool type --delay 80 -- -30; xdotool key Return; sleep 1
edited_title=$(session_title)
# The plug-in window's toolbar, above the editor, shows Ardour's latency for the plug-in.
latency_button() { import -window "$top" "$1"; convert "$1" -crop "120x$toolbar+0+0" +repage "$2"; }
latency_button window-before-lookahead.png latency-button-before.png
at 395 430; xdotool click 1; sleep 0.5                     # Lookahead's value field
xdotool type --delay 80 -- 10; xdotool key Return
# Ardour has taken the new latency once its button shows it.
for i in $(seq 40); do
  sleep 0.25
  latency_button window-after-lookahead.png latency-button-after.png
  d=$(compare -metric AE latency-button-before.png latency-button-after.png null: 2>&1 | cut -d' ' -f1)
  [ "${d%.*}" -gt 20 ] 2>/dev/null && break
done
import -window "$editor" editor-after.png

# The loop plays once, recorded: record and roll, from the start to the session's end (punched).
takes=$work/session/hv/interchange/hv/audiofiles
main=$(wmctrl -l | awk '/hv - Ardour/ {print $1}')
# (timeline.txt: when each step came, and how far the output's take file had grown.)
mark() { echo "$(date +%s.%N) $* $(stat -c %s "$takes"/*_rec-out-*%L.wav 2>/dev/null)" >> timeline.txt; }
wmctrl -i -a "$main"; sleep 0.5; xdotool key shift+space; mark rolling
# Two moments among the loop's hits, 0.75 s to 3.25 s from the start. (Ardour writes the takes to
# disk in chunks of seconds, too late to tell the time by.)
sleep 1.25; import -window "$editor" playing-1.png; mark playing-1
sleep 1; import -window "$editor" playing-2.png; mark playing-2
for i in $(seq 100); do
  /usr/bin/python3 "$here/audio_check.py" complete "$takes" && break
  sleep 0.2
done
mark complete
import -window root after-recording.png
wmctrl -i -a "$top"; sleep 0.5
at 60 50; xdotool click 1; sleep 0.5                       # Bypass
import -window "$editor" editor-bypassed.png
# Saved once the session file holds both takes.
wmctrl -i -a "$main"; sleep 0.5
saved=""
for i in $(seq 10); do
  touch -d '-1 sec' save-marker
  xdotool key ctrl+s
  for j in $(seq 20); do
    sleep 0.25
    [ session/hv/hv.ardour -nt save-marker ] || continue
    grep -q 'captured-for="rec-out"' session/hv/hv.ardour && saved=yes
    break
  done
  [ -n "$saved" ] && break
done
cleanup; trap - EXIT; sleep 1
[ -n "$saved" ] || echo "FAILED Ardour did not save the session with the takes"

HV_OUT=$work/after.txt HV_DIR=$work/session/hv timeout 120 ardour7-lua read.lua > read-after.log 2>&1

/usr/bin/python3 "$here/plugin_chunk.py" print before.ardour > state-before.txt
/usr/bin/python3 "$here/plugin_chunk.py" print session/hv/hv.ardour > state-after.txt
rm -rf synced; mkdir synced; cp -r session/hv synced/hv
/usr/bin/python3 "$here/plugin_chunk.py" sync synced/hv/hv.ardour
HV_OUT=$work/tempo.txt HV_DIR=$work/synced/hv timeout 120 ardour7-lua tempo.lua > tempo.log 2>&1

# Our host renders the recorded input with the state the session stored (Bypass was clicked only
# after the recording), in Ardour's block size.
/usr/bin/python3 "$here/audio_check.py" input "$takes" take-in.wav > take-in.log 2>&1
/usr/bin/python3 "$here/plugin_chunk.py" preset session/hv/hv.ardour recorded.vstpreset
"$host" "$bundle" -i take-in.wav -o host.wav --load-state recorded.vstpreset --block 1024 > host.log 2>&1

# --- checks ----------------------------------------------------------------------------------
status=0
/usr/bin/python3 - "$work" <<'PY' || status=1
import sys
work = sys.argv[1]
def read(name):
    d = {}
    for line in open(f'{work}/{name}'):
        k, _, v = line.strip().partition(' ')
        if k == 'param':
            key, _, val = v.partition('=')
            d[key] = float(val)
        elif k in ('latency', 'route-latency', 'latency-at-start', 'latency-at-60'):
            d[k] = int(v) if v.lstrip('-').isdigit() else v
    return d
b, a = read('before.txt'), read('after.txt')
sb = [float(v) for v in open(f'{work}/state-before.txt').read().split()]
sa = [float(v) for v in open(f'{work}/state-after.txt').read().split()]
tempo = read('tempo.txt')
ok = True
def check(cond, text):
    global ok
    print(('ok     ' if cond else 'FAILED ') + text)
    ok &= cond
check(bool(b) and bool(a), 'Ardour read the parameters before and after')
check(a.get('Bypass') == 1.0 and b.get('Bypass') == 0.0, f"Bypass went 0 -> 1 ({b.get('Bypass')} -> {a.get('Bypass')})")
dd = b.get('Depth', 0) - a.get('Depth', 0)
check(0.22 <= dd <= 0.28, f'Depth fell by a 30-pixel drag\'s worth, about 0.25 normalized (by {dd:.4f})')
th = a.get('Threshold', -1)
check(abs(th - 0.5) < 1e-4, f"the typed -30 dB reached Threshold: 0.5 normalized ({b.get('Threshold')} -> {th})")
changed = sorted(k for k in b if k not in ('Bypass', 'Depth', 'Threshold') and 'latency' not in k
                 and abs(b[k] - a.get(k, -1)) > 1e-6)
check(not changed, f'nothing else changed {changed}')
# The typed lookahead: in the processor's stored state (bank A, slot 23), and in Ardour's latency.
check(len(sb) == 58 and len(sa) == 58, 'the stored states hold 58 values')
check(sb[23] == 0.0 and sa[23] > 0.0, f'the typed 10 ms reached the stored Lookahead Time ({sb[23]} -> {sa[23]})')
# (Ardour sends the automatable values back limited to 0..1, and two defaults lie just outside.)
lim = lambda v: min(max(v, 0.0), 1.0)
moved = [i for i in range(58) if abs(lim(sa[i]) - lim(sb[i])) > 1e-6 and i not in (1, 10, 11, 23)]
check(not moved, f'no other stored value moved {moved}')
check(b.get('latency') == 0 and a.get('latency') == 480,
      f"Ardour's latency for the plug-in after the reload: 10 ms, 480 samples ({b.get('latency')} -> {a.get('latency')})")
check(a.get('route-latency', 0) >= 480, f"the track's latency includes it ({a.get('route-latency')})")
check(tempo.get('latency-at-start') == 24000, f"a quarter note at 120 BPM: 24000 samples ({tempo.get('latency-at-start')})")
check(tempo.get('latency-at-60') == 48000, f"and at 60 BPM: 48000 samples ({tempo.get('latency-at-60')})")
sys.exit(0 if ok else 1)
PY
[ -n "$saved" ] || status=1
# What Ardour played: the recorded output against the recorded input and our host's render.
/usr/bin/python3 "$here/audio_check.py" check "$takes" host.wav 480 1e-6 || status=1
# An untouched instance, loaded and saved again, stores what it stored when it was made.
if same=$(/usr/bin/python3 "$here/plugin_chunk.py" same before.ardour untouched/hv/hv.ardour); then
  echo "ok     an untouched instance stores the state it was made with after a reload and a save ($same)"
else
  echo "FAILED an untouched instance stores another state after a reload and a save: $same"
  status=1
fi
# The untouched instance told Ardour of no edit; the editor's own edits show the mark is there to see.
if [ "$untouched_title" = "hv - Ardour" ] && [ "$edited_title" = "*hv - Ardour" ]; then
  echo "ok     the session stayed unmodified until the editor was used ('$untouched_title', then '$edited_title')"
else
  echo "FAILED the main window's title before any input: '$untouched_title' (a '*' means the plug-in reported" \
       "an edit nobody made), after the drag and the typed threshold: '$edited_title' ('*hv - Ardour' expected)"
  status=1
fi
# Ardour's latency button in the plug-in window's toolbar changed with the typed lookahead.
diff=none
if [ "${toolbar:-0}" -gt 10 ]; then
  for shot in before after; do
    convert window-$shot-lookahead.png -crop "120x$toolbar+0+0" +repage latency-button-$shot.png
  done
  diff=$(compare -metric AE latency-button-before.png latency-button-after.png null: 2>&1 | cut -d' ' -f1)
fi
if [ "${diff%.*}" -gt 20 ] 2>/dev/null; then
  echo "ok     Ardour's latency button in the plug-in window changed with the lookahead ($diff pixels)"
else
  echo "FAILED Ardour's latency button did not change with the lookahead ($diff pixels, toolbar ${toolbar:-?}" \
       "pixels high; latency-button-before.png, latency-button-after.png, window-*-lookahead.png)"
  status=1
fi
# The meters and the scope move while audio plays.
diff=$(compare -metric AE playing-1.png playing-2.png null: 2>&1 | cut -d' ' -f1)
if [ "${diff%.*}" -gt 50 ] 2>/dev/null; then
  echo "ok     $diff pixels changed between two screenshots while playing"
else
  echo "FAILED the editor did not move while playing ($diff pixels changed; playing-1.png, playing-2.png)"
  status=1
fi
[ $status -eq 0 ] && echo "Ardour: the editor takes its input and its meters move" || echo "screenshots in $work"
exit $status
