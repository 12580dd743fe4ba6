// Auto-login: include this module in a page to sign the user in without a click. It looks for a
// stored session and, when there is none, starts the Google sign-in in the system browser while a
// full-window overlay tells the user what is happening. After a sign-out it starts over.

import { getSession, signInWithGoogle, onAuthStateChange } from './auth.js';

export const AUTO_LOGIN_CONFIG = {
  enabled: true,
  showLoadingScreen: true,
  retryOnFailure: false,
  redirectOnSuccess: false,
};

const OVERLAY_ID = 'auto-login-loading';
const START_PAGE = '/index.html';

const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function showLoadingScreen() {
  if (document.getElementById(OVERLAY_ID)) return;

  const overlay = document.createElement('div');
  overlay.id = OVERLAY_ID;
  overlay.style.cssText = [
    'position: fixed',
    'top: 0',
    'left: 0',
    'width: 100%',
    'height: 100%',
    'background: white',
    'display: flex',
    'flex-direction: column',
    'justify-content: center',
    'align-items: center',
    'z-index: 9999',
    "font-family: -apple-system, BlinkMacSystemFont, 'Segoe UI', Roboto, sans-serif",
  ].join('; ');

  const content = document.createElement('div');
  content.style.textAlign = 'center';

  const icon = document.createElement('div');
  icon.style.cssText = 'font-size: 48px; margin-bottom: 20px';
  icon.textContent = '🚀';

  const title = document.createElement('h2');
  title.style.cssText = 'color: #333; margin-bottom: 10px';
  title.textContent = 'Vorn';

  const message = document.createElement('p');
  message.style.cssText = 'color: #666; margin-bottom: 20px';
  message.textContent = 'Checking authentication...';

  const track = document.createElement('div');
  track.style.cssText =
    'width: 200px; height: 4px; background: #e0e0e0; border-radius: 2px; overflow: hidden; margin: 0 auto';

  const bar = document.createElement('div');
  bar.style.cssText =
    'width: 100%; height: 100%; ' +
    'background: linear-gradient(90deg, #4285F4 0%, #34A853 50%, #FBBC05 100%); ' +
    'animation: loading 1.5s ease-in-out infinite';

  const keyframes = document.createElement('style');
  keyframes.textContent =
    '@keyframes loading { ' +
    '0% { transform: translateX(-100%); } ' +
    '50% { transform: translateX(0%); } ' +
    '100% { transform: translateX(100%); } }';

  track.appendChild(bar);
  content.append(icon, title, message, track);
  overlay.append(content, keyframes);
  document.body.appendChild(overlay);
}

function hideLoadingScreen() {
  const overlay = document.getElementById(OVERLAY_ID);
  if (overlay) overlay.remove();
}

function updateLoadingMessage(message) {
  const line = document.querySelector(`#${OVERLAY_ID} p`);
  if (line) line.textContent = message;
}

function redirectToStartPage() {
  window.location.href = START_PAGE;
}

export async function autoLogin() {
  try {
    if (AUTO_LOGIN_CONFIG.showLoadingScreen) showLoadingScreen();
    updateLoadingMessage('Checking authentication status...');

    const session = await getSession();
    if (session) {
      console.log('User already authenticated:', session.user?.email);
      updateLoadingMessage('Welcome back!');
      setTimeout(() => {
        hideLoadingScreen();
        if (AUTO_LOGIN_CONFIG.redirectOnSuccess) redirectToStartPage();
      }, 500);
      return session;
    }

    console.log('No active session - triggering auto sign-in');
    updateLoadingMessage('Opening sign-in...');
    await delay(500);
    await signInWithGoogle();
    // The overlay stays until the "SIGNED_IN" state change removes it.
  } catch (error) {
    console.error('Auto-login error:', error);
    updateLoadingMessage('Sign-in failed. Please try again.');
    setTimeout(() => {
      hideLoadingScreen();
      if (AUTO_LOGIN_CONFIG.retryOnFailure) {
        autoLogin();
      } else {
        alert('Failed to sign in: ' + error?.message);
      }
    }, 2000);
  }
  return undefined;
}

onAuthStateChange((event, session) => {
  console.log('Auto-login: Auth event:', event);
  if (event === 'SIGNED_IN' && session) {
    updateLoadingMessage('Sign-in successful!');
    setTimeout(() => {
      hideLoadingScreen();
      if (AUTO_LOGIN_CONFIG.redirectOnSuccess) redirectToStartPage();
    }, 800);
  } else if (event === 'SIGNED_OUT') {
    console.log('User signed out - may trigger auto-login again');
    if (AUTO_LOGIN_CONFIG.enabled) {
      setTimeout(autoLogin, 1000);
    }
  }
});

if (AUTO_LOGIN_CONFIG.enabled) {
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', () => autoLogin());
  } else {
    autoLogin();
  }
}
