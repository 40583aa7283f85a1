// Runs before the synthesizer (synth_worker.cpp) in the page's worker. The
// page posts the names of the sounds in the order it wants them, with the
// name of the synthesizer's code (which carries its hash) and the build's id:
// {names, wasm, build}; each sound is posted back as soon as it is rendered:
// {name, samples} (8-bit unsigned, 22050 Hz as the recordings declare), then
// {done: true}; a failure {error: text}. Rendering runs here so that the page
// keeps its frames. The built-in scores' loader runs before this and has put
// its step into Module already.
var Module = typeof Module !== 'undefined' ? Module : {};
(() => {
  let asked = null;
  const question = new Promise((resolve) => {
    self.onmessage = (e) => {
      asked = e.data;
      resolve(asked);
      if (ready) {
        renderAll();
      }
    };
  });
  let ready = false;

  Module.print = (text) => console.log(text);
  Module.printErr = (text) => console.log(text);
  Module.onAbort = (what) => postMessage({error: 'the synthesizer stopped: ' + what});
  // The code, also put into the page's offline copy of this build (sw.js
  // takes it from there rather than fetching it a second time).
  Module.instantiateWasm = (imports, done) => {
    question.then(async ({wasm, build}) => {
      const response = await fetch(wasm || 'kolo_synth.wasm');
      if (!response.ok) {
        throw new Error('the server answered ' + response.status);
      }
      if (build && self.caches) {
        const copy = response.clone();
        const key = new URL(wasm, self.location.href).href;
        caches.open('kolo-' + build).then((cache) => cache.match(key).then((kept) => kept || cache.put(key, copy)))
          .catch(() => {});
      }
      const spare = response.clone();
      return WebAssembly.instantiateStreaming(response, imports)
        .catch(() => spare.arrayBuffer().then((bytes) => WebAssembly.instantiate(bytes, imports)));
    }).then((result) => done(result.instance, result.module), (e) => {
      postMessage({error: 'the synthesizer could not be loaded: ' + e.message});
    });
    return {};
  };

  function renderAll() {
    for (const name of asked.names) {
      const started = performance.now();
      // The names are plain ASCII.
      const p = _malloc(name.length + 1);
      for (let c = 0; c < name.length; ++c) {
        HEAPU8[p + c] = name.charCodeAt(c);
      }
      HEAPU8[p + name.length] = 0;
      const count = _kolo_synth_render(p);
      _free(p);
      const samples = HEAPU8.slice(_kolo_synth_samples(), _kolo_synth_samples() + count);
      postMessage({name: name, samples: samples, ms: performance.now() - started}, [samples.buffer]);
    }
    postMessage({done: true});
  }

  Module.onRuntimeInitialized = () => {
    ready = true;
    if (asked) {
      renderAll();
    }
  };
})();
