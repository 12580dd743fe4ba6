// Login page: a Google sign-in button and, once signed in, a card with the user's details.
// The page never leaves its address; sign-in runs in the system browser through auth.js.

import {
  signInWithGoogle, getSession, signOut, onAuthStateChange, nativeBridgeAvailable, OUTSIDE_VORN_MESSAGE,
} from './auth.js';

const googleSignInBtn = document.getElementById('googleSignInBtn');
const statusMessage = document.getElementById('statusMessage');
const userInfo = document.getElementById('userInfo');
const userAvatar = document.getElementById('userAvatar');
const userName = document.getElementById('userName');
const userEmail = document.getElementById('userEmail');
const signOutBtn = document.getElementById('signOutBtn');

const STATUS_HIDE_DELAY_MS = 2000;

function showStatus(message, type = 'loading') {
  statusMessage.textContent = message;
  statusMessage.className = `status-message ${type}`;
}

function hideStatus() {
  statusMessage.className = 'status-message';
}

function hideStatusLater() {
  setTimeout(hideStatus, STATUS_HIDE_DELAY_MS);
}

function displayUser(user) {
  if (!user) {
    userInfo.classList.remove('show');
    googleSignInBtn.style.display = 'inline-flex';
    return;
  }

  googleSignInBtn.style.display = 'none';
  userInfo.classList.add('show');

  const metadata = user.user_metadata || {};
  if (metadata.avatar_url) {
    userAvatar.src = metadata.avatar_url;
    userAvatar.style.display = 'block';
  } else {
    userAvatar.style.display = 'none';
  }
  userName.textContent = metadata.full_name || user.email || 'User';
  userEmail.textContent = user.email || '';
}

async function checkSession() {
  try {
    const session = await getSession();
    if (session) {
      displayUser(session.user);
    }
  } catch (error) {
    console.error('Error checking session:', error);
  }
}

googleSignInBtn.addEventListener('click', async () => {
  googleSignInBtn.disabled = true;
  showStatus('Opening browser for sign in...', 'loading');
  try {
    await signInWithGoogle();
    const session = await getSession();
    if (!session) {
      throw new Error('Failed to establish session');
    }
    showStatus('Successfully signed in!', 'success');
    displayUser(session.user);
    googleSignInBtn.disabled = false;
    hideStatusLater();
  } catch (error) {
    console.error('Sign in error:', error);
    showStatus(error?.message || 'Failed to sign in. Please try again.', 'error');
    googleSignInBtn.disabled = false;
  }
});

signOutBtn.addEventListener('click', async () => {
  try {
    await signOut();
    showStatus('Signed out successfully', 'success');
    displayUser(null);
    hideStatusLater();
  } catch (error) {
    console.error('Sign out error:', error);
    showStatus('Failed to sign out', 'error');
  }
});

onAuthStateChange((event, session) => {
  console.log('Auth event:', event);
  switch (event) {
    case 'SIGNED_IN':
      displayUser(session?.user);
      showStatus('Successfully signed in!', 'success');
      hideStatusLater();
      break;
    case 'SIGNED_OUT':
      displayUser(null);
      break;
    case 'TOKEN_REFRESHED':
      console.log('Token refreshed');
      break;
    case 'USER_UPDATED':
      displayUser(session?.user);
      break;
    default:
      break;
  }
});

if (nativeBridgeAvailable()) {
  checkSession();
} else {
  googleSignInBtn.disabled = true;
  showStatus(OUTSIDE_VORN_MESSAGE, 'error');
}
