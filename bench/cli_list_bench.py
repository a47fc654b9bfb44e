"""cli_list_bench.py CLI DEMO-SITE [RUNS]: the wall time of `lorevane-cli --json list 23 1`
against `curl -s` of the same listing page, both on the demo site on 127.0.0.1 and start-up
included; the runs alternate, and the medians and their ratio are printed."""
import statistics
import subprocess
import sys
import time

cli, demo_site = sys.argv[1], sys.argv[2]
runs = int(sys.argv[3]) if len(sys.argv) > 3 else 21

site = subprocess.Popen([demo_site, "0"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                        text=True)
try:
    base = "http://127.0.0.1:" + site.stdout.readline().strip()
    ways = {
        "lorevane-cli --json list 23 1": [cli, "--site", base, "--json", "list", "23", "1"],
        "curl -s": ["curl", "-s", base + "/sort/23/page/1"],
    }
    seconds = {name: [] for name in ways}
    for _ in range(runs):
        for name, command in ways.items():
            start = time.perf_counter()
            subprocess.run(command, stdout=subprocess.DEVNULL, check=True)
            seconds[name].append(time.perf_counter() - start)
finally:
    site.terminate()
    site.wait()

medians = {name: statistics.median(values) for name, values in seconds.items()}
curl = medians["curl -s"]
print(f"one listing page from the demo site on 127.0.0.1, {runs} runs, median wall time")
for name, median in medians.items():
    print(f"  {name:32} {median * 1000:7.1f} ms  {median / curl:5.2f} x curl")
print("  target: lorevane-cli at most 1.20 x curl")
