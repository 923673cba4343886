'use strict';
// What the other engines' drivers share: polling through a driver, and a sound device of their own.

const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const h = require('./harness');

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls `read` until `done` holds, as harness.waitUntil does, a little apart: each reading here is
// a round trip through a driver.
async function waitFor(read, done, timeout = h.TIMEOUT) {
  const end = Date.now() + timeout;
  let value = await read();
  while (!done(value) && Date.now() < end) {
    await pause(50);
    value = await read();
  }
  return value;
}

// A sound device for an engine that has none on a machine without one: a PulseAudio server of the
// engine's own with one null sink. Gives the environment its clients need, and stop().
async function startPulse() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zimbrot-pulse-'));
  fs.writeFileSync(
    path.join(dir, 'server.pa'),
    'load-module module-null-sink sink_name=zimbrot rate=48000\n' +
      `load-module module-native-protocol-unix socket=${dir}/native auth-anonymous=1\nset-default-sink zimbrot\n`);
  fs.writeFileSync(path.join(dir, 'client.conf'), 'autospawn = no\n');
  fs.mkdirSync(path.join(dir, 'home'));
  const log = fs.openSync(path.join(dir, 'server.log'), 'w');
  const server = childProcess.spawn(
    'pulseaudio',
    [
      '-n', '-F', `${dir}/server.pa`, '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no', '--realtime=no',
      '--high-priority=no', '--log-target=stderr'
    ],
    {
      cwd: dir,
      env: {
        ...process.env,
        HOME: `${dir}/home`,
        PULSE_RUNTIME_PATH: `${dir}/run`,
        PULSE_STATE_PATH: `${dir}/state`,
        PULSE_CLIENTCONFIG: `${dir}/client.conf`
      },
      stdio: ['ignore', log, log],
    });
  fs.closeSync(log);
  const up = await waitFor(() => fs.existsSync(`${dir}/native`) || server.exitCode !== null, (done) => done);
  if (!up || server.exitCode !== null)
    throw new Error(`pulseaudio did not start: ${fs.readFileSync(path.join(dir, 'server.log'), 'utf8')}`);
  return {
    env: { PULSE_SERVER: `unix:${dir}/native`, PULSE_CLIENTCONFIG: `${dir}/client.conf` },
    async stop() {
      if (server.exitCode === null) {
        server.kill();
        await new Promise((resolve) => server.once('exit', resolve));
      }
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

module.exports = {
  waitFor,
  startPulse
};
