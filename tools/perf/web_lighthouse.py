#!/usr/bin/python3
"""Lighthouse 12 (npm, pinned in tools/perf/lighthouse's lock file) on the
browser build's first visit, as a phone sees it: its mobile preset, measured
for real with DevTools throttling (Debian's Chromium loses the simulated
throttling's score), the page served gzip-compressed as common static hosts
serve it (tools/web/serve.py with the .gz copies). Prints each run and the
median of RUNS: performance, total blocking time, cumulative layout shift,
first contentful paint, time to interactive, accessibility, best practices,
SEO, and the audits that lost points.

    tools/perf/web_lighthouse.py [RUNS]      (npm ci --prefix tools/perf/lighthouse first)"""
import json
import os
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, 'tools', 'web'))
import serve  # noqa: E402

LIGHTHOUSE = os.path.join(ROOT, 'tools', 'perf', 'lighthouse', 'node_modules', '.bin', 'lighthouse')
WEB = os.path.join(ROOT, 'build', 'web')


def one_run(url, folder):
    report = os.path.join(folder, 'report.json')
    env = dict(os.environ, CHROME_PATH='/usr/bin/chromium')
    subprocess.run([LIGHTHOUSE, url, '--quiet', '--output=json', '--output-path=' + report,
                    '--throttling-method=devtools', '--form-factor=mobile',
                    '--chrome-flags=--headless=new --no-sandbox --user-data-dir=' + os.path.join(folder, 'profile')],
                   env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    with open(report) as f:
        data = json.load(f)
    audits = data['audits']
    score = {k: round(100 * (data['categories'][k]['score'] or 0)) for k in
             ('performance', 'accessibility', 'best-practices', 'seo')}
    figures = {'tbt': audits['total-blocking-time']['numericValue'],
               'cls': audits['cumulative-layout-shift']['numericValue'],
               'fcp': audits['first-contentful-paint']['numericValue'],
               'tti': audits.get('interactive', {}).get('numericValue', 0)}
    lost = sorted(k for k, a in audits.items() if a.get('score') is not None and a['score'] < 0.9 and
                  a.get('scoreDisplayMode') in ('binary', 'numeric', 'metricSavings'))
    return score, figures, lost


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    if not os.path.exists(LIGHTHOUSE):
        sys.exit('no Lighthouse: npm ci --prefix tools/perf/lighthouse')
    server = serve.start(WEB)
    server.encodings = ['gzip']
    url = 'http://127.0.0.1:%d/' % server.server_address[1]
    results = []
    try:
        for i in range(runs):
            with tempfile.TemporaryDirectory(prefix='kolo-lighthouse-') as folder:
                score, figures, lost = one_run(url, folder)
            results.append((score, figures))
            print('  %d. performance %d, TBT %.0f ms, CLS %.3f, FCP %.0f ms, TTI %.0f ms; accessibility %d, best '
                  'practices %d, SEO %d; below 90: %s' % (
                      i + 1, score['performance'], figures['tbt'], figures['cls'], figures['fcp'], figures['tti'],
                      score['accessibility'], score['best-practices'], score['seo'], ', '.join(lost) or 'none'),
                  flush=True)
    finally:
        server.shutdown()
    median = lambda get: statistics.median(get(s, f) for s, f in results)  # noqa: E731
    print('median of %d: performance %d, total blocking time %.0f ms, layout shift %.3f, first paint %.0f ms, '
          'interactive %.0f ms; accessibility %d, best practices %d, SEO %d' % (
              runs, median(lambda s, f: s['performance']), median(lambda s, f: f['tbt']),
              median(lambda s, f: f['cls']), median(lambda s, f: f['fcp']), median(lambda s, f: f['tti']),
              median(lambda s, f: s['accessibility']), median(lambda s, f: s['best-practices']),
              median(lambda s, f: s['seo'])))


if __name__ == '__main__':
    main()
