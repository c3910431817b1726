/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

// The bundle is embedded into the program and served from app://localhost/ (and by the headless
// bridge from its own origin), so every path is absolute from the root.
export default defineConfig({
  base: '/',
  plugins: [react()],
  server: { host: '127.0.0.1', port: 1420, strictPort: true },
  build: { outDir: 'dist', target: 'es2022' },
  // Generous per-test bounds: the suite runs on shared, busy machines.
  test: { include: ['src/**/*.test.ts', 'scripts/**/*.test.mjs'], environment: 'node', testTimeout: 60_000, hookTimeout: 60_000 },
});
