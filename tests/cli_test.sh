#!/usr/bin/env bash
# cli_test.sh CLI DEMO-SITE VERSION SECTION
# The command line against the demo site it starts on a free port, one section at a time. Each
# section_NAME function below is a section, and CTest runs each as an entry of its own
# (cli_commands.NAME), side by side: a section starts the sites it needs and has its own folder
# and download history, and sets up whatever it needs on disk itself.
#   listing             --version and --help; listings by category number and by name, plain
#                       and JSON
#   search              a Chinese search walked across its pages
#   show_cover          show and cover
#   downloads           downloads and resumes, the history they write and the marks it gives
#                       listings
#   download_failures   ids with leading zeros, and downloads that fail
#   signals             downloads stopped by Ctrl-C, SIGTERM and SIGHUP and resumed
#   queue               the queue's run stopped by Ctrl-C and run again
#   resume              a download that resumes onto the same file
#   resume_replaced     a download that resumes onto a file the site has replaced since
#   resume_after_crash  a download killed mid-file, resumed onto a replaced file
#   foreign_files       downloads onto a foreign file, a page or a link
#   encrypted_archive   a download of an archive whose entries are encrypted
#   verify              another novel's file, and verify
#   histories_at_once   a history written by programs at once
#   held_history        a history that another program holds
#   broken_histories    histories that cannot be used
#   check_site          check-site on the site and on a copy of it whose listings changed
#   http_errors         exit 3 when the site answers with an HTTP error status
#   unreadable_site     exit 3 when a page is too large or the site cannot be reached
#   bad_use, bad_site   exit 2 with the usage for every kind of bad use, and what GBK cannot
#                       hold
set -uo pipefail
cli=$(realpath "$1")
demo_site=$(realpath "$2")
version=$3
section=${4:-}

# python3 as found on PATH may be a version manager's shim, which costs a chain of processes on
# every call: the interpreter it stands for is looked up once and called directly.
python=$(python3 -c 'import sys; print(sys.executable)')

work=$(mktemp -d)
# The download history of this run, never the user's.
export XDG_DATA_HOME=$work/data
servers=()
holder_pid=
trap 'kill "${servers[@]}" $holder_pid 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  sed 's/^/  stdout: /' "$work/out" | head -20
  sed 's/^/  stderr: /' "$work/err" | head -20
  failures=$((failures + 1))
}

# run EXPECTED-CODE ARGUMENT...: the command line with ARGUMENTs, its output in $work/out and
# $work/err, and its exit code checked.
run() {
  local expected=$1 code=0
  shift
  "$cli" "$@" >"$work/out" 2>"$work/err" || code=$?
  [ "$code" -eq "$expected" ] || { fail "$* ended with $code, not $expected"; return 1; }
}

# json_holds PYTHON-EXPRESSION: the JSON document on standard output makes the expression
# (over `d`) true.
json_holds() {
  "$python" -c 'import json, sys; d = json.load(open(sys.argv[1])); sys.exit(0 if eval(sys.argv[2]) else 1)' \
    "$work/out" "$1" || fail "JSON output does not satisfy: $1"
}

# serve VARIABLE COMMAND...: starts COMMAND, a server that prints its port first, with its output
# in $work/VARIABLE, and sets VARIABLE to its address once it has printed the port. The server
# ends with the test.
serve() {
  local variable=$1
  shift
  "$@" >"$work/$variable" 2>/dev/null &
  servers+=($!)
  for _ in $(seq 100); do [ -s "$work/$variable" ] && break; sleep 0.05; done
  printf -v "$variable" 'http://127.0.0.1:%s' "$(head -n1 "$work/$variable")"
}

# A proxy in front of the demo site that sends archives slowly ($slow), so that a download can be
# stopped mid-file; while $work/upstream exists, the site it names stands in for the demo site.
serve_slowly() {
  serve slow "$python" "$(dirname "$0")/slow_site.py" "$site" "$work/upstream"
}

fetch() {
  "$python" -c 'import sys, urllib.request; sys.stdout.buffer.write(urllib.request.urlopen(sys.argv[1]).read())' "$1"
}

# archive_of SITE ID: the novel's archive as SITE serves it, from the address show gives.
archive_of() {
  "$cli" --site "$1" --json show "$2" |
    "$python" -c 'import json, sys, urllib.parse, urllib.request; a = json.load(sys.stdin)["download"]; sys.stdout.buffer.write(urllib.request.urlopen(urllib.parse.quote(a, safe=":/")).read())'
}
reads_through() {
  "$python" -c 'import sys, zipfile; sys.exit(zipfile.ZipFile(sys.argv[1]).testzip() is not None)' "$1" 2>/dev/null
}
state_is() {
  "$cli" --json history | "$python" -c 'import json, sys; d = json.load(sys.stdin); sys.exit(next((r["state"] for r in d if r["id"] == sys.argv[1]), None) != sys.argv[2])' "$1" "$2" ||
    fail "novel $1 is not $2 in the history"
}
# stop_midway ID FILE: a download through the slow site stopped by Ctrl-C with part of FILE.
stop_midway() {
  "$cli" --site "$slow" download "$1" --to "$work/t" >/dev/null 2>&1 &
  local pid=$!
  for _ in $(seq 100); do [ -s "$2" ] && break; sleep 0.05; done
  kill -INT "$pid"
  wait "$pid"
}

section_listing() {
  run 0 --version && grep -qx "$version" "$work/out" || fail "--version does not print $version"
  run 0 --help && grep -q -- '--site' "$work/out" || fail "--help does not name --site"

  # Plain listing: a header, columns aligned however many Chinese characters a title has, the
  # synopsis as text, and the summary line. By name it is the same page as by number.
  if run 0 --site "$site" list 23; then
    tail -n1 "$work/out" | grep -qx '都市·娱乐 第 1/150 页，15 本' || fail "no summary line"
    head -n1 "$work/out" | grep -q '^  ID  *书名  *作者  *大小  *发布者  *时间$' || fail "no header"
    grep -q '<' "$work/out" && fail "markup in the plain output"
    sed '1d;$d' "$work/out" | grep -qv '^. [0-9]\|^    [^ ]' && fail "a synopsis line not indented under its row"
    # Every row's author column starts at the same cell: the title column is padded by width.
    "$python" - "$work/out" <<'PY' || fail "columns not aligned by display width"
import re, sys, unicodedata
def cells(s): return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in s)
lines = [l[2:] for l in open(sys.argv[1]).read().splitlines()]
rows = [l for l in lines if l[:6].isdigit()]
starts = {tuple(cells(l[:m.start()]) for m in re.finditer(r"\S+(?: \S+)*", l)) for l in lines[:1] + rows}
sys.exit(0 if len(rows) == 15 and len(starts) == 1 else 1)
PY
    cp "$work/out" "$work/by_number"
    run 0 --site "$site" list 都市·娱乐 1 && cmp -s "$work/out" "$work/by_number" ||
      fail "list by name differs from list by number"
  fi

  if run 0 --site "$site" --json list 都市·娱乐 2; then
    json_holds 'd["category"] == 23 and d["page"] == 2 and d["pages"] == 150 and len(d["novels"]) == 15'
    json_holds 'all(set(n) == {"id", "title", "author", "size", "publisher", "time", "synopsis", "downloaded", "update"} for n in d["novels"])'
    json_holds 'all(n["downloaded"] is None for n in d["novels"])'
    json_holds 'all(n["id"].isdigit() and n["title"] and "<" not in n["synopsis"] and "&nbsp;" not in n["synopsis"] for n in d["novels"])'
  fi
}

section_search() {
  # A Chinese author walked across the three results pages; the plain form says how many.
  if run 0 --site "$site" --json search --author 云外客; then
    json_holds 'd["keyword"] == "云外客" and d["kind"] == "author" and d["pages_read"] == 3'
    json_holds 'len(d["novels"]) == 23 and all(n["author"] == "云外客" for n in d["novels"])'
  fi
  if run 0 --site "$site" search --author 云外客; then
    tail -n1 "$work/out" | grep -qx '“云外客”：读了 3 页，23 本' || fail "author search: no summary line"
    head -n1 "$work/out" | grep -q '^  ID  *书名  *作者  ' || fail "author search: no header"
    # Rows start with their mark column, two cells wide.
    rows='^(  |✓ |½ )[0-9]'
    [ "$(grep -cE "$rows" "$work/out")" -eq 23 ] || fail "author search: not 23 rows"
    grep -E "$rows" "$work/out" | grep -vE "$rows"'*  [^ ].*  云外客  ' &&
      fail "author search: a row without the author in its column"
  fi
  run 0 --site "$site" search 星槎 && tail -n1 "$work/out" | grep -q '，4 本$' || fail "search summary"
  run 0 --site "$site" --json search --title 没有这本书 && json_holds 'd["novels"] == [] and d["kind"] == "title"'
}

section_show_cover() {
  # A novel's addresses: null where the post page shows no cover (230004) or the download page no
  # links, and both for 230008, which lacks either; exit 3 for an id whose post page the site
  # answers with 404.
  if run 0 --site "$site" --json show 230001; then
    json_holds 'd == {"id": "230001", "post": "'"$site"'/post/230001", "cover": "'"$site"'/covers/230001.png", "download": "'"$site"'/files/230001/都市风云.zip"}'
  fi
  run 0 --site "$site" --json show 230004 && json_holds 'd["cover"] is None and d["download"].endswith(".zip")'
  run 0 --site "$site" show 230004 && grep -q '^封面  （无）$' "$work/out" || fail "show: no cover line"
  run 0 --site "$site" --json show 230008 &&
    json_holds 'd == {"id": "230008", "post": "'"$site"'/post/230008", "cover": None, "download": None}'
  if run 0 --site "$site" show 230008; then
    grep -q '^封面  （无）$' "$work/out" && grep -q '^下载  （无）$' "$work/out" ||
      fail "show: no lines for what 230008 lacks"
  fi
  run 3 --site "$site" show 999999 &&
    grep -qx "lorevane-cli: the site answered 404 Not Found for $site/post/999999" "$work/err" ||
    fail "show: the 404 of an unknown novel's post page not named"

  # The cover saved byte for byte, named by the id and the picture's extension; an existing file
  # is never overwritten.
  mkdir "$work/covers"
  cd "$work/covers" && run 0 --site "$site" cover 230002
  saved=$?
  cd - >/dev/null
  if [ "$saved" -eq 0 ]; then
    "$python" -c 'import sys, urllib.request; sys.stdout.buffer.write(urllib.request.urlopen(sys.argv[1]).read())' \
      "$site/covers/230002.jpg" >"$work/expected.jpg"
    cmp -s "$work/covers/230002.jpg" "$work/expected.jpg" || fail "cover not saved as 230002.jpg byte for byte"
  fi
  # An id with leading zeros is the same novel: its cover has the same name, already taken.
  cd "$work/covers" && run 4 --site "$site" cover 0230002 && grep -q ' 230002\.jpg: ' "$work/err" ||
    fail "cover 0230002 not named as 230002's"
  cd - >/dev/null
  echo kept >"$work/covers/mine.jpg"
  run 4 --site "$site" cover 230002 -o "$work/covers/mine.jpg"
  [ "$(cat "$work/covers/mine.jpg")" = kept ] || fail "cover overwrote an existing file"
  run 1 --site "$site" cover 230004
  # A cover address that answers 404 saves nothing: its error page is not a picture.
  run 1 --site "$site" cover 230005 -o "$work/covers/missing.png"
  [ -e "$work/covers/missing.png" ] && fail "cover saved the 404 page as a picture"
}

section_downloads() {
  # Downloads: a JSON line per file without a terminal, the file byte for byte as the site serves
  # it, named by the address's last segment or by --name with the address's extension, made safe;
  # a file that is there is resumed, never started again; a page without its links is exit 1.
  if run 0 --site "$site" download 230001 230002 --to "$work/d"; then
    [ "$(wc -l <"$work/out")" -eq 2 ] || fail "not one JSON line per file"
    head -n1 "$work/out" >"$work/line" && cp "$work/line" "$work/out"
    json_holds 'd["id"] == "230001" and d["file"] == "'"$work"'/d/都市风云.zip" and d["bytes"] > 0'
    fetch "$site/files/230001/%B6%BC%CA%D0%B7%E7%D4%C6.zip" >"$work/expected.zip"
    cmp -s "$work/d/都市风云.zip" "$work/expected.zip" || fail "download not byte for byte"
    head -c 1000 "$work/expected.zip" >"$work/d/都市风云.zip"
    run 0 --site "$site" --verbose download 230001 --to "$work/d" &&
      grep -q "^GET .* 206 $(($(stat -c %s "$work/expected.zip") - 1000)) bytes" "$work/err" ||
      fail "--verbose logs no ranged request"
    cmp -s "$work/d/都市风云.zip" "$work/expected.zip" || fail "a partial file not resumed to the whole"
  fi
  run 0 --site "$site" download 230007 --name ../x/y --to "$work/d" && [ -f "$work/d/___x_y.zip" ] ||
    fail "--name not made safe: $(ls "$work/d")"
  run 1 --site "$site" download 230008 --to "$work/d"
  run 3 --site "$site" download 999999 --to "$work/d" &&
    grep -qx "lorevane-cli: the site answered 404 Not Found for $site/download.php?id=999999" "$work/err" ||
    fail "download: the 404 of an unknown novel's download page not named"

  # The history of those downloads, newest first, and the marks it gives the listing: a mark for
  # a file that is whole, none once its file is gone or has changed.
  if run 0 --json history; then
    json_holds '[r["id"] for r in d] == ["230007", "230001", "230002"]'
    json_holds 'all(r["state"] == "complete" and r["bytes"] == r["full_size"] > 0 and r["site"] == "'"$site"'" for r in d)'
    json_holds 'd[1]["path"] == "'"$work"'/d/都市风云.zip" and d[1]["title"] == "都市风云" and d[1]["first_time"] <= d[1]["last_time"]'
    json_holds 'set(d[0]) == {"site", "id", "title", "path", "bytes", "full_size", "state", "encrypted", "first_time", "last_time"}'
    json_holds 'not any(r["encrypted"] for r in d)'
  fi
  size=$(stat -c %s "$work/expected.zip")
  run 0 history && grep -q '^已下载  *230001  *都市风云  *'"$work"'/d/都市风云.zip  *'"$size/$size"'  ' "$work/out" ||
    fail "history: no aligned line for 230001"
  run 0 --site "$site" list 23 && grep -q '^✓ 230001  ' "$work/out" && grep -q '^  230003  ' "$work/out" ||
    fail "list: no mark column"
  rm "$work/d/繁华风云.zip"
  head -c 10 "$work/expected.zip" >"$work/d/都市风云.zip"
  run 0 --site "$site" --json list 23 &&
    json_holds '[n["downloaded"] for n in d["novels"][:3]] == [None, None, None]'
  run 0 --site "$site" --json search 都市风云 && json_holds 'all(n["downloaded"] is None for n in d["novels"])'
}

section_download_failures() {
  # Ids with leading zeros are asked for, printed and recorded as the list gives them, so that one
  # novel has one record.
  if XDG_DATA_HOME=$work/zeros run 0 --site "$site" --verbose download 0230003 --to "$work/z"; then
    grep -q "^GET $site/download.php?id=230003 200 " "$work/err" || fail "download 0230003 not asked for as 230003"
    json_holds 'd["id"] == "230003"'
    XDG_DATA_HOME=$work/zeros run 0 --json history && json_holds '[r["id"] for r in d] == ["230003"]'
  fi
  run 0 --site "$site" --json show 000230004 && json_holds 'd["id"] == "230004" and d["post"] == "'"$site"'/post/230004"'
  # A failed download says why: the reply rule that refused the server's answer (a file longer
  # than the archive, which the server answers with 416), or the file that cannot be written.
  # Their records go to a history of their own.
  mkdir -p "$work/f/都市风云.zip"
  XDG_DATA_HOME=$work/failures run 4 --site "$site" download 230001 --to "$work/f" &&
    grep -q 'into .*都市风云.zip: cannot open .*: Is a directory$' "$work/err" ||
    fail "a file that cannot be opened is not named with its error"
  head -c 200000 /dev/zero >"$work/f/long.zip"
  XDG_DATA_HOME=$work/failures run 4 --site "$site" download 230001 --name long --to "$work/f" &&
    grep -q 'failed: the server.s reply "HTTP/1.1 416 .*" was refused: ' "$work/err" ||
    fail "a refused reply is not named"
  [ "$(stat -c %s "$work/f/long.zip")" -eq 200000 ] || fail "a refused reply changed the file"
}

section_signals() {
  # Ctrl-C mid-file, and then SIGTERM (kill's default) and SIGHUP (a closed terminal) in the runs
  # that resume it: each exits at once with 128 and the signal's number, every byte that came kept
  # and the history partial at those bytes; the next run completes the file byte for byte.
  serve_slowly
  fetch "$site/files/230002/%B7%B1%BB%AA%B7%E7%D4%C6.zip" >"$work/expected2.zip"
  kept=0
  for stop in INT:130 TERM:143 HUP:129; do
    signal=${stop%:*}
    "$cli" --site "$slow" download 230002 --to "$work/i" >"$work/out" 2>"$work/err" &
    cli_pid=$!
    before=$kept
    for _ in $(seq 100); do
      [ "$(stat -c %s "$work/i/繁华风云.zip" 2>/dev/null || echo 0)" -gt "$before" ] && break
      sleep 0.05
    done
    kill -"$signal" "$cli_pid"
    code=0
    wait "$cli_pid" || code=$?
    kept=$(stat -c %s "$work/i/繁华风云.zip" 2>/dev/null || echo 0)
    echo "SIG$signal after $kept bytes"
    [ "$code" -eq "${stop#*:}" ] || fail "SIG$signal mid-file ended with $code, not ${stop#*:}"
    [ "$kept" -gt "$before" ] && [ "$kept" -lt "$(stat -c %s "$work/expected2.zip")" ] ||
      fail "SIG$signal did not keep a partial file ($kept bytes, $before before)"
    cmp -s -n "$kept" "$work/i/繁华风云.zip" "$work/expected2.zip" || fail "SIG$signal: the kept bytes differ"
    # The stopped download is partial in the history, at the bytes on disk.
    run 0 --json history &&
      json_holds 'd[0]["id"] == "230002" and d[0]["state"] == "partial" and d[0]["bytes"] == '"$kept"' and d[0]["site"] == "'"$slow"'"'
  done
  run 0 --site "$slow" download 230002 --to "$work/i"
  cmp -s "$work/i/繁华风云.zip" "$work/expected2.zip" || fail "the resumed file differs"
  run 0 --json history && json_holds 'd[0]["id"] == "230002" and d[0]["state"] == "complete" and d[0]["bytes"] == d[0]["full_size"]'
}

section_queue() {
  # The queue through the slow site: Ctrl-C pauses what runs (exit 130) with its bytes kept on disk
  # and in the queue, and the next run resumes it to the whole archive.
  serve_slowly
  run 0 --site "$slow" queue add 230003 --to "$work/q"
  "$cli" queue run >"$work/out" 2>"$work/err" &
  cli_pid=$!
  for _ in $(seq 100); do
    [ "$(cat "$work"/q/*.zip 2>/dev/null | wc -c)" -gt 0 ] && break
    sleep 0.05
  done
  kill -INT "$cli_pid"
  code=0
  wait "$cli_pid" || code=$?
  [ "$code" -eq 130 ] || fail "Ctrl-C in queue run ended with $code, not 130"
  queued=$(ls "$work"/q/*.zip)
  kept=$(stat -c %s "$queued")
  run 0 --json queue list &&
    json_holds 'd[0]["state"] == "paused" and d[0]["bytes"] == '"$kept"' and 0 < d[0]["bytes"] < d[0]["full_size"]'
  run 0 queue run && grep -q '"state":"complete"' "$work/out" || fail "queue run did not complete the paused item"
  fetch "$site/files/230003/$("$python" -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1].encode("gbk")))' "$(basename "$queued" .zip)").zip" >"$work/expected3.zip"
  cmp -s "$queued" "$work/expected3.zip" || fail "the queue's resumed file differs"
  run 0 queue clear
}

section_resume() {
  # What is on disk when a download starts and what the site does by then, here and in the next
  # five sections. Every case ends with its exit code, the novel's state in the history, and a file
  # that reads to its end, or a failure that says what failed: never a damaged file called
  # complete.
  serve_slowly
  mkdir -p "$work/t"
  # A prefix of the same archive: resumed to the whole.
  stop_midway 230021 "$work/t/职场之路.zip"
  run 0 --site "$slow" download 230021 --to "$work/t" && state_is 230021 complete
  reads_through "$work/t/职场之路.zip" || fail "a resumed archive does not read to its end"
}

section_resume_replaced() {
  serve_slowly
  serve site2 "$demo_site" --archive-edition 2 0
  mkdir -p "$work/t"
  # A prefix of an archive the site replaced since: the new archive, whole.
  stop_midway 230022 "$work/t/豪门之路.zip"
  echo "$site2" >"$work/upstream"
  run 0 --site "$slow" download 230022 --to "$work/t" && state_is 230022 complete
  archive_of "$site2" 230022 >"$work/edition2.zip"
  cmp -s "$work/t/豪门之路.zip" "$work/edition2.zip" || fail "a replaced archive was not fetched whole"
  rm "$work/upstream"
}

section_resume_after_crash() {
  serve_slowly
  serve site2 "$demo_site" --archive-edition 2 0
  mkdir -p "$work/t"
  # Killed mid-file (kill -9, as a crash or a power cut): the history has the server's validator
  # from the first reply on, so the next run asks for the rest only of that same file, and the site
  # having replaced the archive since, fetches the new one whole.
  "$cli" --site "$slow" download 230027 --name killed --to "$work/t" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 100); do [ -s "$work/t/killed.zip" ] && break; sleep 0.05; done
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null || true
  [ -s "$work/t/killed.zip" ] || fail "the killed download wrote nothing"
  echo "$site2" >"$work/upstream"
  run 0 --site "$slow" download 230027 --name killed --to "$work/t" && state_is 230027 complete
  archive_of "$site2" 230027 >"$work/edition2-killed.zip"
  cmp -s "$work/t/killed.zip" "$work/edition2-killed.zip" ||
    fail "a replaced archive after a crash was not fetched whole"
  rm "$work/upstream"
}

section_foreign_files() {
  serve_slowly
  mkdir -p "$work/t"
  # A foreign file of the archive's size: damaged, moved aside, and the next run fetches it whole.
  size=$(archive_of "$site" 230023 | wc -c)
  head -c "$size" /dev/urandom >"$work/t/都市之路.zip"
  run 4 --site "$site" download 230023 --to "$work/t" && grep -q 'the archive is damaged: ' "$work/err" ||
    fail "a foreign file of the archive's size is not called damaged"
  state_is 230023 damaged
  ls "$work"/t/都市之路.damaged-*.zip >/dev/null 2>&1 || fail "the damaged file was not kept aside"
  run 0 --site "$site" download 230023 --to "$work/t" && state_is 230023 complete
  reads_through "$work/t/都市之路.zip" || fail "the download after a damaged one is not whole"
  # A login page where the archive should be: nothing written.
  echo page >"$work/upstream"
  run 4 --site "$slow" download 230024 --to "$work/t" &&
    grep -q 'the site answered with a web page instead of the archive' "$work/err" ||
    fail "a web page is not refused"
  [ ! -s "$work/t/繁华之路.zip" ] || fail "a web page was written into the archive"
  state_is 230024 partial
  rm "$work/upstream"
  # A symbolic link named like the file: nothing written through it.
  echo keep >"$work/target"
  ln -s "$work/target" "$work/t/都市风云.zip"
  run 4 --site "$site" download 230001 --to "$work/t" && grep -q 'is a symbolic link' "$work/err" ||
    fail "a symbolic link is followed"
  [ "$(cat "$work/target")" = keep ] || fail "the link's target was written"
}

section_encrypted_archive() {
  serve_slowly
  mkdir -p "$work/t"
  # An archive whose entries are encrypted: complete where it landed, with its SHA-256 and the
  # note that its contents were not checked, in the history and in verify.
  encrypted_zip=$(realpath "$(dirname "$0")/data/archives/zipcrypto.zip")
  echo "file $encrypted_zip" >"$work/upstream"
  if run 0 --site "$slow" download 230028 --name encrypted --to "$work/t"; then
    json_holds 'd["encrypted"] is True and d["file"] == "'"$work"'/t/encrypted.zip" and d["sha256"] == "'"$(sha256sum <"$encrypted_zip" | cut -d' ' -f1)"'"'
    cmp -s "$work/t/encrypted.zip" "$encrypted_zip" || fail "the encrypted archive is not kept as it came"
    run 0 --json history &&
      json_holds '[(r["state"], r["encrypted"], r["path"]) for r in d if r["id"] == "230028"] == [("complete", True, "'"$work"'/t/encrypted.zip")]'
    run 0 history && grep -q '^已下载  *230028  .*  encrypted: contents not checked$' "$work/out" ||
      fail "history: no note for the encrypted archive"
    run 0 --site "$slow" --json verify 230028 &&
      json_holds '[(r["result"], r["encrypted"]) for r in d] == [("whole", True)]'
    run 0 --site "$slow" verify 230028 &&
      grep -q '^完好  *230028  .*  encrypted: contents not checked$' "$work/out" ||
      fail "verify: no note for the encrypted archive"
  fi
  rm "$work/upstream"
}

section_verify() {
  # Downloads for verify to check: a whole one, one whose file another novel's download would
  # take, and one stopped midway, which verify leaves alone.
  serve_slowly
  mkdir -p "$work/t"
  run 0 --site "$site" download 230021 --to "$work/t" && state_is 230021 complete
  stop_midway 230022 "$work/t/豪门之路.zip"
  state_is 230022 partial
  # Another novel's recorded file: left as it is, the other novel named.
  run 0 --site "$site" download 230025 --name same --to "$work/t"
  cp "$work/t/same.zip" "$work/same-before.zip"
  run 4 --site "$site" download 230026 --name same --to "$work/t" && grep -q 'novel 230025' "$work/err" ||
    fail "another novel's file is not refused"
  cmp -s "$work/t/same.zip" "$work/same-before.zip" || fail "another novel's file was written"
  state_is 230025 complete
  # verify finds a byte flipped in a complete download, moves the file aside and records it
  # damaged there, as the library window does.
  run 0 verify && grep -q '^完好  *230021 ' "$work/out" || fail "verify: a whole file not found whole"
  "$python" -c 'import sys; f = open(sys.argv[1], "r+b"); f.seek(500); b = f.read(1); f.seek(500); f.write(bytes([b[0] ^ 1]))' "$work/t/职场之路.zip"
  run 1 --site "$site" --json verify 230021 && json_holds 'len(d) == 1 and d[0]["result"] == "damaged"'
  json_holds '__import__("os").path.isfile(d[0]["moved_to"]) and not __import__("os").path.exists(d[0]["path"])'
  state_is 230021 damaged
  rm "$work/t/same.zip"
  run 1 verify && grep -q '^缺失  *230025 ' "$work/out" || fail "verify: a missing file not named"
}

section_histories_at_once() {
  # Several programs downloading at once write one history; none is refused as locked.
  pids=()
  for n in 1 2 3 4; do
    "$cli" --site "$site" download 230011 230012 230013 --to "$work/c$n" \
      >"$work/c$n.out" 2>"$work/c$n.err" &
    pids+=($!)
  done
  for n in 1 2 3 4; do
    wait "${pids[$((n - 1))]}" || fail "download $n at once failed: $(cat "$work/c$n.err")"
    [ -s "$work/c$n.err" ] && fail "download $n at once said: $(cat "$work/c$n.err")"
  done
  run 0 --json history && json_holds 'len(d) == 3 and all(r["state"] == "complete" for r in d)'
}

section_held_history() {
  # Another program holding the history. Its write lock leaves the history to be read as it is; a
  # lock that keeps readers out too (SQLite's exclusive locking mode) makes `history` fail with the
  # reason, never an empty list, once the history's wait for the lock has run out.
  run 0 --site "$site" download 230011 230012 --to "$work/c"
  mkdir -p "$work/locked/lorevane"
  cp "$work/data/lorevane/history.sqlite3" "$work/locked/lorevane/"
  run 0 history && cp "$work/out" "$work/unlocked"
  for mode in write exclusive; do
    coproc holder {
      "$python" -c '
import sqlite3, sys
connection = sqlite3.connect(sys.argv[1], isolation_level=None)
if sys.argv[2] == "exclusive":
    connection.execute("PRAGMA locking_mode = EXCLUSIVE")
connection.execute("BEGIN EXCLUSIVE")
print("locked", flush=True)
sys.stdin.read()' "$work/locked/lorevane/history.sqlite3" "$mode"
    }
    holder_pid=$holder_PID
    read -r _ <&"${holder[0]}"
    if [ "$mode" = write ]; then
      XDG_DATA_HOME=$work/locked run 0 history && cmp -s "$work/out" "$work/unlocked" &&
        [ ! -s "$work/err" ] || fail "history under a write lock: not the records, or not quietly"
    else
      XDG_DATA_HOME=$work/locked run 1 history && [ ! -s "$work/out" ] &&
        grep -q '^lorevane-cli: download history .*history.sqlite3 .*locked' "$work/err" ||
        fail "history under an exclusive lock: no failure with its reason"
    fi
    release=${holder[1]}
    exec {release}>&-
    wait "$holder_pid"
    holder_pid=
  done
}

section_broken_histories() {
  # A history file that is not a database is moved aside with one line, and a new one started;
  # one that cannot be opened at all leaves the file whole but unrecorded, which is not a success.
  mkdir -p "$work/garbage/lorevane"
  head -c 4096 /dev/urandom >"$work/garbage/lorevane/history.sqlite3"
  if XDG_DATA_HOME=$work/garbage run 0 --site "$site" download 230003 --to "$work/g"; then
    [ "$(wc -l <"$work/err")" -eq 1 ] &&
      grep -q '^lorevane-cli: download history .*history.sqlite3 is not a database.*moved to .*history.sqlite3.broken-[0-9]*' "$work/err" ||
      fail "garbage history: not one line on it"
    [ "$(ls "$work/garbage/lorevane/" | grep -c '^history.sqlite3.broken-')" -eq 1 ] || fail "garbage history not moved aside"
    XDG_DATA_HOME=$work/garbage run 0 --json history && json_holds '[r["id"] for r in d] == ["230003"]'
    [ -s "$work/err" ] && fail "the new history is not quiet"
  fi
  echo "a file where the data folder belongs" >"$work/not-a-folder"
  if XDG_DATA_HOME=$work/not-a-folder run 1 --site "$site" download 230004 --to "$work/g"; then
    [ "$(wc -l <"$work/err")" -eq 2 ] && grep -q '^lorevane-cli: download history .*cannot be opened' "$work/err" &&
      grep -q "^lorevane-cli: the file is whole at $work/g/商海风云.zip, but the history could not record it: " "$work/err" ||
      fail "unwritable history: not one line on it and one on the whole file"
    [ ! -s "$work/out" ] || fail "unwritable history: a success line"
    reads_through "$work/g/商海风云.zip" || fail "unwritable history: the file is not whole"
  fi
  XDG_DATA_HOME=$work/not-a-folder run 0 --site "$site" --json list 23 &&
    json_holds 'all(n["downloaded"] is None for n in d["novels"])'
  # A history that cannot be opened is not an empty one: `history` fails with the reason.
  XDG_DATA_HOME=$work/not-a-folder run 1 --json history && [ ! -s "$work/out" ] &&
    grep -q '^lorevane-cli: download history .*cannot be opened' "$work/err" ||
    fail "history that cannot be opened: no failure with its reason"
}

section_check_site() {
  # check-site: the seven first listing pages and page 2 of the first category, a search, the first
  # novel's post and download pages, every page showing what the program reads on it. That novel
  # shows its cover in the first shape only, so the second (封面链接) is read but not met.
  if run 0 --site "$site" --json check-site; then
    json_holds 'd["broken"] == [] and d["pages_read"] == 11'
    json_holds '[p["address"] for p in d["pages"][:8]] == ["'"$site"'/sort/" + n for n in ("23", "25", "26", "27", "28", "29", "55", "23/page/2")]'
    json_holds 'all(p["matched"] == (p["pattern"] != "cover_link") and p["pages_read"] > 0 for p in d["patterns"])'
    json_holds '{p["pattern"]: p["matches"] for p in d["patterns"]} == {"last_page": 6, "page_link": 8, "listing": 120, "results_last_page": 1, "result": 10, "cover": 1, "cover_link": 0, "download_link": 1}'
  fi
  if run 0 --site "$site" check-site; then
    tail -n1 "$work/out" | grep -qx '读了 11 页，每页都匹配了' || fail "check-site: no summary line"
    grep -q '^列表  *120  *8/8$' "$work/out" || fail "check-site: no row for the listing pattern"
  fi

  # A site whose listings changed: the listing pattern named with every listing page's address.
  serve changed "$demo_site" --changed-listing 0
  if run 1 --site "$changed" check-site; then
    grep -qx "没有匹配：列表  $changed/sort/23" "$work/out" || fail "check-site does not name 列表 and its page"
    [ "$(grep -c '^没有匹配：列表  ' "$work/out")" -eq 8 ] || fail "check-site: not every listing page named"
  fi
  if run 1 --site "$changed" --json check-site; then
    json_holds 'len(d["broken"]) == 8 and all(b["names"] == ["列表"] and b["patterns"] == ["listing"] for b in d["broken"])'
    json_holds 'd["broken"][0]["address"] == "'"$changed"'/sort/23"'
  fi
}

section_http_errors() {
  # A site that answers every page with an HTTP error status: exit 3 and one line that names the
  # status and the page, and nothing on standard output. The downloads that fail so go to a
  # history of their own.
  statuses=("404 Not Found" "500 Internal Server Error" "414 URI Too Long")
  "$python" "$(dirname "$0")/status_site.py" "${statuses[@]}" >"$work/status" 2>/dev/null &
  servers+=($!)
  for _ in $(seq 100); do [ "$(cat "$work/status" 2>/dev/null | wc -l)" -eq 3 ] && break; sleep 0.05; done
  mapfile -t status_ports <"$work/status"
  for n in 0 1 2; do
    status=${statuses[$n]}
    base=http://127.0.0.1:${status_ports[$n]}
    while IFS='|' read -r command path; do
      read -r -a words <<<"$command"
      if XDG_DATA_HOME=$work/failures run 3 --site "$base" "${words[@]}"; then
        [ -s "$work/out" ] && fail "$command on $status printed on standard output"
        [ "$(cat "$work/err")" = "lorevane-cli: the site answered $status for $base$path" ] ||
          fail "$command on $status: the status and the page not named"
      fi
    done <<CASES
list 23|/sort/23/page/1
search 星槎|/index.php?keyword=星槎
show 230001|/post/230001
check-site|/sort/23
download 230001 --to $work/never|/download.php?id=230001
CASES
  done
}

section_unreadable_site() {
  # A page over the 16 MiB bound is told as such, not as a failed write.
  serve oversized "$python" "$(dirname "$0")/status_site.py" oversized
  run 3 --site "$oversized" list 23 &&
    [ "$(cat "$work/err")" = "lorevane-cli: 713 读取数据失败!: the reply is larger than 16 MiB" ] ||
    fail "a page over the bound is not told as one"

  # A port that nobody listens on: the numbered failure and libcurl's words.
  closed=$("$python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')
  for command in "list 23" "search 云外客" check-site; do
    read -r -a words <<<"$command"
    if run 3 --site "http://127.0.0.1:$closed" "${words[@]}"; then
      [ -s "$work/out" ] && fail "$command printed on standard output when the site is unreachable"
      grep -q '^lorevane-cli: 711 .*: ' "$work/err" || fail "$command: no numbered failure with libcurl's text"
    fi
  done
}

# Bad use: one line on what was wrong, then the usage, for each line of arguments on standard
# input.
refused_with_usage() {
  while IFS= read -r arguments; do
    read -r -a words <<<"$arguments"
    if run 2 "${words[@]}"; then
      [ -s "$work/out" ] && fail "$arguments printed on standard output"
      [ "$(wc -l <"$work/err")" -eq 2 ] && head -n1 "$work/err" | grep -q '^lorevane-cli: ' &&
        tail -n1 "$work/err" | grep -q '^usage: lorevane-cli ' || fail "$arguments: not a line and the usage"
    fi
  done
}

section_bad_use() {
  refused_with_usage <<'CASES'
bogus
--frobnicate list 23
list
list 99
list 都市
list 23 0
list 23 -1
list 23 x
list 23 1 2
search
search --title --author 星槎
show
show 23a
cover ../1
cover 230001 -o
download
download 1 2 --name x
download 1 --to
check-site 23
CASES
  run 2 && tail -n1 "$work/err" | grep -q '^usage: ' || fail "no command: no usage"
}

section_bad_site() {
  refused_with_usage <<'CASES'
--site ftp://127.0.0.1 list 23
--site http:// list 23
--site http://reader:secret@127.0.0.1:8790 list 23
--site http://127.0.0.1:8790/novels list 23
--site http://127.0.0.1:8790/?q=1 list 23
--site http://127.0.0.1:8790#top list 23
--site http://127.0.0.1:0 list 23
--site http://127.0.0.1:65536 list 23
CASES
  run 0 --site "$site/" list 23 || fail "--site with a trailing / refused"

  # A keyword or a file name that GBK, the program's text, cannot hold is refused with the
  # character named, rather than sent with "?" in its place, where names that differ would meet.
  while IFS='|' read -r character arguments; do
    read -r -a words <<<"$arguments"
    if run 2 --site "$site" "${words[@]}"; then
      [ "$(wc -l <"$work/err")" -eq 2 ] && head -n1 "$work/err" | grep -q "^lorevane-cli: .*$character" ||
        fail "$arguments: the character $character not named"
    fi
    [ -e "$work/gbk" ] && fail "$arguments: downloaded into $(ls "$work/gbk")"
  done <<CASES
😀|search 😀
한|search --title 星槎한
한|download 230001 --name 한 --to $work/gbk
𝄞|download 230001 --name 乐𝄞 --to $work/gbk
CASES
}

declare -F "section_$section" >/dev/null || { echo "no section \"$section\" in $0"; exit 2; }
serve site "$demo_site" 0
"section_$section"
echo "$failures failures"
[ "$failures" -eq 0 ]
