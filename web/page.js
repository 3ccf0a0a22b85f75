// The page around the demo: reads the link (?row=R, ?from=R), sizes the
// canvas to the largest 16:9 rectangle in the window, shows the start screen
// and every failure in words, and hands the start gesture to the demo.
'use strict';

(function () {
  const params = new URLSearchParams(window.location.search);
  const stillRow = params.get('row');
  const fromRow = params.get('from');
  const screen = document.getElementById('screen');
  const message = document.getElementById('message');
  const details = document.getElementById('details');
  const canvas = document.getElementById('canvas');
  const stage = document.getElementById('stage');
  const errorLines = [];
  let state = 'loading'; // loading, waiting, playing, still, ended, failed

  function show(text, isError) {
    screen.classList.remove('hidden');
    screen.classList.toggle('error', !!isError);
    message.textContent = text;
    details.textContent = isError ? errorLines.join('\n') : '';
  }

  function fail(text) {
    if (state === 'failed') return;
    state = 'failed';
    document.title = 'Demo: failed';
    show(text, true);
  }

  // The largest 16:9 rectangle inside the window, in CSS pixels.
  function letterbox() {
    const w = window.innerWidth;
    const h = window.innerHeight;
    const width = Math.max(16, Math.min(w, Math.floor((h * 16) / 9)));
    const height = Math.max(9, Math.min(h, Math.floor((width * 9) / 16)));
    return { width, height };
  }

  function fitCanvas() {
    const box = letterbox();
    canvas.style.width = box.width + 'px';
    canvas.style.height = box.height + 'px';
  }
  window.addEventListener('resize', fitCanvas);
  document.addEventListener('fullscreenchange', fitCanvas);

  // Without WebGL 2 the demo cannot draw at all (its images are not powers of
  // two, which WebGL 1 shows black): say so before loading 10 MB.
  const probe = document.createElement('canvas');
  const hasWebGL = !!(window.WebGL2RenderingContext && probe.getContext('webgl2'));
  if (!hasWebGL) {
    state = 'failed';
    document.title = 'Demo: no WebGL';
    show('This demo needs WebGL 2, and this browser has it turned off or does not offer it.', true);
    window.Module = { noInitialRun: true, preRun: [() => { throw 'no WebGL'; }] };
    return;
  }

  function start() {
    if (state !== 'waiting') return;
    state = 'playing';
    screen.classList.add('hidden');
    canvas.focus();
    Module._tzm_web_start();
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (stage.requestFullscreen) {
      stage.requestFullscreen().catch(() => {});
    }
  }

  screen.addEventListener('click', start);
  window.addEventListener('keydown', (event) => {
    if (event.key === 'f' || event.key === 'F') {
      toggleFullscreen();
      if (state === 'waiting') start();
      event.preventDefault();
      return;
    }
    if (event.key === 'Escape') {
      if (document.fullscreenElement) document.exitFullscreen();
      return;
    }
    if (state === 'waiting') start();
  });

  const box = letterbox();
  const ratio = window.devicePixelRatio || 1;
  const args = ['--size', Math.round(box.width * ratio) + 'x' + Math.round(box.height * ratio)];
  if (stillRow !== null) {
    args.push('--row', stillRow);
  } else if (fromRow !== null) {
    args.push('--from', fromRow);
  }

  window.Module = {
    canvas: canvas,
    arguments: args,
    print: (text) => console.log(text),
    printErr: (text) => {
      errorLines.push(text);
      console.warn(text);
    },
    setStatus: (text) => {
      if (state === 'loading' && text) message.textContent = text.replace(/\(.*\)/, '').trim() || 'Loading…';
    },
    monitorRunDependencies: () => {},
    // The preloaded files arrived: run the demo's main.
    onRuntimeInitialized: () => {},
    tzmFailed: (text) => fail(text),
    tzmShown: (row) => {
      fitCanvas();
      if (state === 'loading' && stillRow !== null) {
        state = 'still';
        screen.classList.add('hidden');
        document.title = 'Demo: row ' + row;
      }
      window.tzmFirstFrame = window.tzmFirstFrame || performance.now();
    },
    tzmWaiting: () => {
      fitCanvas();
      window.tzmFirstFrame = window.tzmFirstFrame || performance.now();
      state = 'waiting';
      show('Click or press a key to start. F: full screen; Escape leaves it.', false);
    },
    tzmEnded: () => {
      state = 'ended';
      show('The end. Reload the page to watch again.', false);
    },
    onAbort: (what) => fail('The demo stopped: ' + what),
  };
  // A data file the package did not bring, or a package that did not load.
  window.addEventListener('error', (event) => {
    if (event.target && event.target.src && /demo\.js$/.test(event.target.src)) {
      fail('Could not load demo.js from this site.');
    }
  }, true);
  window.tzmState = () => state;
})();
